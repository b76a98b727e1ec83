#!/usr/bin/env python3
"""Builds a corpus of real files, sorted by what they are, for compare_guessers.py --corpus.

Not part of the test suite. Usage: build_corpus.py SOURCES OUT [MORE...]
SOURCES (and MORE) hold unpacked source trees and packages, as fetch_corpus.sh lays them out. OUT gets one folder per kind, named KIND__EXPECTED, where
EXPECTED is one of SJIS EUC JIS UTF8 UTF16LE UTF16BE or NONE (a file in no supported code).

Kinds: Japanese files as shipped and their text re-encoded in the six codes (whole, first
Japanese line, one short Japanese comment in ASCII C code); kanji-heavy Japanese with few kana
(dictionaries, word lists, address tables, whole or in slices) as shipped and re-encoded; UTF-8
files whose non-ASCII characters are Latin letters or symbols, and one such line in ASCII C code;
UTF-8 files in other scripts without kanji or kana (modifier letters, typographic punctuation,
Greek, Cyrillic...) and one such line; Latin-1/1252 files
(shipped, and the Latin UTF-8 files re-encoded); GBK, Big5, EUC-KR, cp1250/1251 files and pieces
of them, and single messages of them; binary files.
"""
import os
import re
import sys
import unicodedata

CODECS = {'SJIS': 'cp932', 'EUC': 'euc_jp', 'JIS': 'iso2022_jp', 'UTF8': 'utf-8',
          'UTF16LE': 'utf-16-le', 'UTF16BE': 'utf-16-be'}
KANA = re.compile(r'[\u3041-\u30ff]')
KANJI = re.compile(r'[\u4e00-\u9fff]')
CJK = re.compile(r'[\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]')
# Korean and Chinese files (vim's tutor.ko.euc) read as kanji without kana in EUC-JP too.
CHINESE_OR_KOREAN = re.compile(r'(^|[/._-])(ko|kr|zh|cn|tw)([/._-]|$)')
JP_RUN = re.compile(r'[\u3041-\u30ff\u4e00-\u9fff]{2,8}')
TEXT_SUFFIXES = ('.c', '.h', '.cc', '.cpp', '.txt', '.po', '.vim', '.1', '.in', '.am', '.ac', '.doc', '.def',
                 '.html', '.md', '.py', '.pl', '.sh', '.el', '.tex', '.y', '.l', '.awk', '.dic', '')
C_FILE = '#include <stdio.h>\n\nint main(void)\n{\n    int n = 0; /* %s */\n    return n;\n}\n'
LIMIT = 400 * 1024


def strict(data, codec):
    try:
        return data.decode(codec)
    except (UnicodeDecodeError, LookupError):
        return None


def latin_only(text):
    """Whether every non-ASCII character is a Latin letter, punctuation or a symbol."""
    seen = False
    for c in text:
        if ord(c) < 0x80:
            continue
        seen = True
        if 0x3000 <= ord(c) or 0x370 <= ord(c) < 0x2000:
            return False
        cat = unicodedata.category(c)
        if not ('LATIN' in unicodedata.name(c, '') or cat[0] in 'PSZN'):
            return False
    return seen


class Out:
    def __init__(self, root):
        self.root = root
        self.count = 0

    def put(self, kind, expected, name, data):
        if not data:
            return
        folder = os.path.join(self.root, f'{kind}__{expected}')
        os.makedirs(folder, exist_ok=True)
        self.count += 1
        safe = re.sub(r'[^A-Za-z0-9._-]', '_', name)[-60:]
        open(os.path.join(folder, f'{self.count:06}-{safe}'), 'wb').write(data)


def kanji_heavy(text):
    """Japanese with few kana: dictionaries, word lists, address tables."""
    kanji = len(KANJI.findall(text))
    return kanji >= 20 and len(KANA.findall(text)) * 3 <= kanji


def slices(data, size=16 * 1024, count=3):
    """Pieces of a large file cut at line ends, as a short file of it would hold."""
    for k in range(1, count + 1):
        at = data.find(b'\n', len(data) * k // (count + 1)) + 1
        end = data.rfind(b'\n', at, at + size) + 1
        if 0 < at < end:
            yield k, data[at:end]


def files(root):
    for folder, _, names in os.walk(root):
        if '/.pc' in folder or '/.git' in folder:
            continue
        for n in sorted(names):
            path = os.path.join(folder, n)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            if 0 < os.path.getsize(path):
                yield path


def japanese_truth(data):
    if b'\x1b$B' in data and all(b < 0x80 for b in data):
        return 'JIS'
    if strict(data, 'utf-8') is not None:
        return 'UTF8'
    sjis, euc = strict(data, 'cp932'), strict(data, 'euc_jp')
    if euc is not None and sjis is None:
        return 'EUC'
    if sjis is not None and euc is None:
        return 'SJIS'
    return None


def reencode(out, label, text):
    line = next((l.strip() for l in text.splitlines() if len(KANA.findall(l)) >= 2), None)
    words = JP_RUN.findall(text)
    pieces = [('jp-whole', text)]
    if line:
        pieces.append(('jp-line', line + '\n'))
    if words:
        pieces.append(('jp-comment', C_FILE % words[len(words) // 2]))
    for kind, piece in pieces:
        for code, codec in CODECS.items():
            try:
                out.put(kind, code, label, piece.encode(codec))
            except UnicodeEncodeError:
                pass


def main():
    sources, root, more = sys.argv[1], sys.argv[2], sys.argv[3:]
    out = Out(root)
    latin_texts = []
    kanji_seen = 0
    for path, top in ((p, top) for top in [sources] + more for p in files(top)):
        data = open(path, 'rb').read()
        label = os.path.relpath(path, top)
        if len(data) > LIMIT:
            # Large dictionaries and tables: slices of them.
            truth = japanese_truth(data[:LIMIT].rpartition(b'\n')[0])
            for k, piece in slices(data):
                text = strict(piece, CODECS[truth]) if truth else None
                if text and kanji_heavy(text) and not CHINESE_OR_KOREAN.search(path.lower()) and \
                        (truth == 'UTF8' or KANA.search(text)):
                    out.put('jp-kanji', truth, f'{label}-{k}', piece)
                    for code in ('SJIS', 'EUC'):
                        if code != truth:
                            try:
                                out.put('jp-kanji-made', code, f'{label}-{k}', text.encode(CODECS[code]))
                            except UnicodeEncodeError:
                                pass
            continue
        low = path.lower()
        if low.endswith(('.png', '.gif', '.ico', '.bmp', '.jpg', '.gz', '.xz', '.bz2', '.o', '.a', '.so', '.zip')):
            out.put('binary', 'NONE', label, data[:64 * 1024])
            continue
        if not low.endswith(TEXT_SUFFIXES) and b'\0' in data[:1024]:
            out.put('binary', 'NONE', label, data[:64 * 1024])
            continue
        if all(b < 0x80 for b in data) and b'\x1b$B' not in data:
            continue
        # Legacy codes other than Japanese, named by the file itself (vim's po and menu files).
        legacy = None
        m = re.search(rb'charset=([A-Za-z0-9_-]+)', data[:4096])
        declared = m.group(1).decode().lower() if m else ''
        for pattern, codec in (('cp936|gbk|gb2312|\\.936', 'gbk'), ('big5|\\.950', 'big5'),
                               ('euc-kr|cp949', 'euc_kr'), ('latin1|8859-1$|8859-15|\\.1252', 'cp1252'),
                               ('cp1250|8859-2|\\.1250', 'cp1250'), ('cp1251|\\.1251', 'cp1251')):
            if re.search(pattern, declared) or re.search(pattern, os.path.basename(low)):
                legacy = codec
                break
        if legacy and strict(data, 'utf-8') is None and strict(data, legacy) is not None:
            kind = {'gbk': 'gbk', 'big5': 'big5', 'euc_kr': 'euc-kr', 'cp1252': 'latin1'}.get(legacy, 'other-legacy')
            out.put(kind, 'NONE', label, data)
            # Pieces of it: a few lines, as a short file would hold.
            lines = [l for l in data.split(b'\n') if any(b >= 0x80 for b in l)]
            for i in range(0, min(len(lines), 60), 6):
                out.put(kind + '-piece', 'NONE', f'{label}-{i}', b'\n'.join(lines[i:i + 3]) + b'\n')
            continue
        truth = japanese_truth(data)
        text = strict(data, CODECS[truth]) if truth else None
        # A legacy file of kanji alone may be Chinese or Korean: Japanese shows some kana.
        if text and kanji_heavy(text) and not CHINESE_OR_KOREAN.search(low) and \
                (truth == 'UTF8' or KANA.search(text)):
            kanji_seen += 1
            if kanji_seen % 4 == 1:  # address tables come in hundreds of files alike
                out.put('jp-kanji', truth, label, data)
                for code in ('SJIS', 'EUC'):
                    if code != truth:
                        try:
                            out.put('jp-kanji-made', code, label, text.encode(CODECS[code]))
                        except UnicodeEncodeError:
                            pass
            continue
        if text and KANA.search(text):
            out.put('jp-shipped', truth, label, data)
            reencode(out, label, text)
            continue
        utf8 = strict(data, 'utf-8')
        if utf8 and latin_only(utf8):
            out.put('latin-utf8', 'UTF8', label, data)
            latin_texts.append((label, utf8))
            line = next(l for l in utf8.splitlines() if any(ord(c) >= 0x80 for c in l))
            out.put('latin-utf8-line', 'UTF8', label, (C_FILE % line.strip().replace('*/', '')).encode())
        elif utf8 and not CJK.search(utf8) and any(b >= 0x80 for b in data):
            # Any other script, modifier letters, typographic punctuation: UTF-8 for sure.
            out.put('script-utf8', 'UTF8', label, data)
            line = next((l for l in utf8.split('\n') if any(ord(c) >= 0x80 for c in l)), '')
            if line:
                out.put('script-utf8-line', 'UTF8', label, (C_FILE % line.strip().replace('*/', '')).encode())
    for label, text in latin_texts:
        for codec in ('latin-1', 'cp1252'):
            try:
                out.put('latin1-made', 'NONE', f'{label}.{codec}', text.encode(codec))
            except UnicodeEncodeError:
                pass
    # Chinese and Korean text re-encoded from UTF-8 translations (vim's, and the usual po/LANG.po).
    for names, codec, kind in ((('zh_CN.UTF-8.po', 'zh_CN.po'), 'gbk', 'gbk-made'),
                               (('zh_CN.UTF-8.po', 'zh_CN.po'), 'gb2312', 'gb2312-made'),
                               (('zh_TW.UTF-8.po', 'zh_TW.po', 'zh_HK.po'), 'big5', 'big5-made'),
                               (('ko.UTF-8.po', 'ko.po'), 'euc_kr', 'euc-kr-made')):
        for path in (p for top in [sources] + more for p in files(top)):
            name = os.path.basename(path)
            if name not in names:
                continue
            text = strict(open(path, 'rb').read(), 'utf-8')
            if text is None:
                continue
            msgs = [l for l in text.splitlines() if l.startswith('msgstr') and any(ord(c) > 0x2000 for c in l)]
            # The whole catalogue, less the lines the code cannot hold.
            whole = []
            for l in text.splitlines():
                try:
                    whole.append(l.encode(codec))
                except UnicodeEncodeError:
                    pass
            out.put(kind + '-whole', 'NONE', name, b'\n'.join(whole) + b'\n')
            for i in range(0, len(msgs), 8):
                piece = '\n'.join(msgs[i:i + 4]) + '\n'
                try:
                    out.put(kind, 'NONE', f'{name}-{i}', piece.encode(codec))
                except UnicodeEncodeError:
                    pass
                # One message alone, as a short file holds it: a word or two read as kana or kanji.
                line = msgs[min(i + 4, len(msgs) - 1)]
                try:
                    out.put(kind + '-line', 'NONE', f'{name}-{i}', (line + '\n').encode(codec))
                except UnicodeEncodeError:
                    pass
    print(out.count, 'files')


if __name__ == '__main__':
    main()
