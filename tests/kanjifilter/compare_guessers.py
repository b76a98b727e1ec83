#!/usr/bin/env python3
"""Compares the kanji filter's guesses with five other guessers on the test corpus.

Not part of the test suite. Usage:
compare_guessers.py BUILD_DIR [--keep DIR] [--corpus DIR [--sample N]] [--without TOOL]
Needs nkf, uchardet and chardetect (python3-chardet) on the path, the targets kanjifilter_guess and ucsdet_guess built in
BUILD_DIR, and the npm package encoding-japanese where NODE_PATH (or EJ_DIR/node_modules,
default /tmp/ej/node_modules) finds it: `npm install --prefix /tmp/ej encoding-japanese`.

Encodes every corpus page (and pieces of it: one comment line or one word in a C++ file, a
one-word file, the page with a BOM, its ASCII part alone) and some texts of our own into each
code, writes them to a folder and asks each tool. --keep writes them to DIR and keeps them.

What counts as right:
- ours as the engine reads it: the filter's name, ISO-2022-JP or ASCII (seven-bit text is
  ISO-2022-JP only with an ISO-2022 escape sequence);
- a UTF-16 answer without a byte order (nkf "UTF-16", encoding-japanese "UTF16") is right only
  for a file whose BOM gives that order;
- for a pure-ASCII file, ASCII or any ASCII-compatible code (Shift_JIS, EUC-JP, UTF-8, ISO-8859-x,
  windows-125x...; ISO-2022-JP only when the file holds no ESC) is right; UTF-16/32, binary and
  no answer are wrong;
- for an empty file, every answer but UTF-16/32 or binary is right, no answer included.

--corpus DIR asks about the real files of a corpus made by build_corpus.py instead: one folder
per kind, named KIND__EXPECTED. A file of EXPECTED NONE is in no supported code (Latin-1, GBK,
Big5, EUC-KR, binary...): any answer but a Japanese code, UTF-8 or UTF-16 is right; ours is right
when it says UNKNOWN or marks its guess uncertain, since then nothing converts it unasked.
--sample N asks about every Nth file of the large kinds (over 1,000 files) only; --without TOOL
leaves a tool out (chardet takes long on a large corpus).
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, '..', 'data', 'kanjifilter', 'manpages-ja')
CODES = {
    'SJIS': 'cp932', 'EUC': 'euc_jp', 'JIS': 'iso2022_jp',
    'UTF8': 'utf-8', 'UTF16LE': 'utf-16-le', 'UTF16BE': 'utf-16-be',
}
BOMS = {'UTF8': b'\xef\xbb\xbf', 'UTF16LE': b'\xff\xfe', 'UTF16BE': b'\xfe\xff'}
TOOLS = ('ruvex', 'nkf', 'uchardet', 'ucsdet', 'enc-jp', 'chardet')
CPP = '#include <cstdio>\n\nint main()\n{\n    %s\n    return 0;\n}\n'
JP = re.compile(r'[\u3040-\u30ff\u4e00-\u9fff\uff66-\uff9f]+')

# name: (kind, text)
AUTHORED = {
    'word-hyouji': ('authored-word', CPP % 'puts("x"); // 表示'),
    'word-tesuto': ('authored-word', CPP % 'puts("x"); // テスト'),
    'word-settei': ('authored-word', CPP % 'int n = 0; // 設定'),
    'word-kanji-pair': ('authored-word', CPP % 'int n = 0; // 漢字'),
    'word-halfwidth': ('halfwidth-kana', CPP % 'puts("x"); // ｱｲｳ'),
    'word-halfwidth-tesuto': ('halfwidth-kana', CPP % 'puts("x"); // ﾃｽﾄ'),
    'file-halfwidth': ('halfwidth-kana', 'ｱｲｳ'),
    'cp932-only': ('cp932-only', CPP % 'int n = 0; // ①番目の㈱と髙橋さん'),
    'file-hyouji': ('authored-1word', '表示'),
    'file-tesuto': ('authored-1word', 'テスト'),
    'file-nihongo': ('authored-1word', '日本語'),
    'ansi-japanese': ('ansi-japanese', '#!/bin/sh\necho "\x1b[31mエラー\x1b[0m: 設定ファイルがありません"\n'),
    # Its UTF-16 bytes happen to be valid Shift_JIS.
    'ansi-kanji': ('ansi-japanese', 'echo "\x1b[31m家族の文字\x1b[0m"\n'),
    'file-haitateki': ('authored-1word', '排他的'),
    # Modifier letters and typographic punctuation: only UTF-8 and UTF-16 hold them.
    'utf8-modifiers': ('utf8-typography', 'msgid "Hawaii"\nmsgstr "Hawaiʻi"\nmsgid "Tonga"\nmsgstr "Tonga ʼā"\n'),
    'utf8-punctuation': ('utf8-typography', '// x‐y … ‘a’ “b” zero\u200bwidth\n'),
    'address-table': ('kanji-heavy', '1000001,東京都,千代田区,千代田\n0600042,北海道,札幌市中央区,大通西\n'
                                     '5300001,大阪府,大阪市北区,梅田\n4600008,愛知県,名古屋市中区,栄\n'
                                     '8100001,福岡県,福岡市中央区,天神\n9800811,宮城県,仙台市青葉区,一番町\n'),
    'mail': ('mail', 'Subject: meeting\nFrom: a@example.com\n\nこんにちは。\n明日の会議は十時からです。\n'
                     'よろしくお願いします。\n'),
}
ASCII_TEXTS = {
    'ascii-cpp': ('ascii', CPP % 'puts("hello");'),
    'cr-lines': ('ascii', 'a\rb\r'),
    'ansi-colours': ('ascii-esc', '#!/bin/sh\necho "\x1b[31mred\x1b[0m and \x1b[1;32mgreen\x1b[0m"\n'),
    'empty': ('empty', ''),
}

# Text in codes ruvex does not handle, whose bytes also take EUC-JP's form: (kind, codec, text).
FOREIGN = {
    'big5-euc-form': ('big5-euc-form', 'big5', 'msgstr "E519: 不支援該選項"\nmsgstr "中華民國"\n'),
    'big5-apostrophes': ('big5-euc-form', 'big5', 'msgstr "Samts’khe-Javakhet’i"\nmsgstr "Shida K’ art’li"\n'),
}

# Names the tools give, folded into our seven codes; 'UTF16?' is UTF-16 of unknown byte order.
NAMES = {
    'SJIS': ('SHIFT_JIS', 'SJIS', 'CP932', 'WINDOWS-31J', 'MS_KANJI', 'SHIFT-JIS'),
    'EUC': ('EUC-JP', 'EUCJP', 'CP51932', 'EUCJP-MS', 'EUC-JP-MS'),
    'JIS': ('ISO-2022-JP', 'JIS', 'CP50220', 'CP50221', 'CP50222'),
    'UTF8': ('UTF-8', 'UTF8', 'UTF-8-SIG'),
    'UTF16LE': ('UTF-16LE', 'UTF16LE', 'UTF-16 LE'),
    'UTF16BE': ('UTF-16BE', 'UTF16BE', 'UTF-16 BE'),
    'UTF16?': ('UTF-16', 'UTF16'),
    'ASCII': ('ASCII', 'US-ASCII'),
}
FOLD = {name: code for code, names in NAMES.items() for name in names}
NO_ANSWER = ('FALSE', 'NONE', 'UNKNOWN', '?', '', 'NO RESULT')
NOT_ASCII = ('UTF16LE', 'UTF16BE', 'UTF16?')


def fold(name):
    upper = name.upper()
    if upper in FOLD:
        return FOLD[upper]
    if upper in NO_ANSWER:
        return 'NONE'
    return 'OTHER:' + name


def ascii_compatible(code):
    if code in NOT_ASCII or code == 'NONE':
        return False
    upper = code.upper()
    return not any(w in upper for w in ('UTF-32', 'UTF32', 'BINARY', 'UNICODE', 'IBM42'))


def right(code, expected, data):
    if expected == 'NONE':
        return code not in ('SJIS', 'EUC', 'JIS', 'UTF8', 'UTF16LE', 'UTF16BE', 'UTF16?') and \
            not (code == 'ASCII' and any(b >= 0x80 for b in data))
    if expected == 'EMPTY':
        return code == 'NONE' or ascii_compatible(code)
    if expected == 'ASCII':
        if code == 'JIS':
            return b'\x1b' not in data
        return ascii_compatible(code)
    if code == 'UTF16?':
        return data.startswith(BOMS.get(expected, b'-'))
    return code == expected


def variants():
    """Yields (kind, name, expected code, bytes)."""
    for path in sorted(glob.glob(os.path.join(CORPUS, '*'))):
        name = os.path.basename(path)
        text = open(path, encoding='utf-8').read()
        pieces = [('page', text)]
        line = next((l for l in text.splitlines() if not l.startswith('.') and len(JP.findall(l)) >= 2), None)
        if line:
            pieces.append(('comment-line', CPP % ('int n = 0; // ' + line.strip())))
        words = [w for w in JP.findall(text) if 2 <= len(w) <= 4]
        if words:
            pieces.append(('word-in-cpp', CPP % ('int n = 0; // ' + words[len(words) // 2])))
            pieces.append(('one-word-file', words[len(words) // 3]))
        for kind, piece in pieces:
            for code, codec in CODES.items():
                yield kind, name, code, piece.encode(codec)
        for code, bom in BOMS.items():
            yield 'bom-page', name, code, bom + text.encode(CODES[code])
        yield 'ascii-page', name, 'ASCII', text.encode('ascii', errors='ignore')
    for name, (kind, text) in AUTHORED.items():
        for code, codec in CODES.items():
            try:
                yield kind, name, code, text.encode(codec)
            except UnicodeEncodeError:
                pass
        for code, bom in BOMS.items():
            yield 'bom-authored', name, code, bom + text.encode(CODES[code])
    for name, (kind, codec, text) in FOREIGN.items():
        yield kind, name, 'NONE', text.encode(codec)
    for name, (kind, text) in ASCII_TEXTS.items():
        yield kind, name, 'EMPTY' if kind == 'empty' else 'ASCII', text.encode('ascii')


def ask(command, paths, env=None, split=None):
    """Runs command on paths 500 at a time; returns {path: answer}."""
    answers = {}
    for i in range(0, len(paths), 500):
        run = subprocess.run(command + paths[i:i + 500], capture_output=True, text=True, env=env)
        if run.returncode != 0 and not run.stdout:
            sys.exit(f'{command[0]} failed: {run.stderr.strip()}')
        for line in run.stdout.splitlines():
            path, answer = split(line)
            answers[path] = answer
    return answers


def tab_split(line):
    answer, path = line.split('\t')
    return path, answer


def colon_split(line):
    path, answer = line.split(': ', 1)
    # nkf adds "(BOM)" and the line feeds in brackets: "UTF-16 LE (BOM) (LF)".
    return path, re.sub(r'\s*\([^)]*\)', '', answer).strip()


def chardet_split(line):
    path, answer = colon_split(line)
    return path, answer.split(' with confidence')[0]


def corpus_rows(corpus, sample=1):
    rows = []
    for folder in sorted(os.listdir(corpus)):
        kind, _, code = folder.rpartition('__')
        names = sorted(os.listdir(os.path.join(corpus, folder)))
        if len(names) > 1000:
            names = names[::sample]
        for name in names:
            path = os.path.join(corpus, folder, name)
            rows.append((kind, name, code, path, open(path, 'rb').read()))
    return rows


def uncertain(answer):
    """Our guesser prints the name and, for an uncertain guess, the other codes in brackets."""
    return '(' in answer


def run(build, folder, corpus=None, sample=1):
    rows = corpus_rows(corpus, sample) if corpus else []
    for kind, name, code, data in ([] if corpus else variants()):
        path = os.path.join(folder, f'{len(rows):05}-{kind}-{name}-{code}')
        open(path, 'wb').write(data)
        rows.append((kind, name, code, path, data))
    paths = [r[3] for r in rows]
    env = dict(os.environ)
    env.setdefault('NODE_PATH', os.path.join(os.environ.get('EJ_DIR', '/tmp/ej'), 'node_modules'))
    commands = {
        'ruvex': lambda: ask([os.path.join(build, 'tests', 'kanjifilter', 'kanjifilter_guess')], paths,
                             split=tab_split),
        'nkf': lambda: ask(['nkf', '--guess'], paths, split=colon_split),
        'uchardet': lambda: ask(['uchardet'], paths, split=colon_split),
        'ucsdet': lambda: ask([os.path.join(build, 'tests', 'kanjifilter', 'ucsdet_guess')], paths,
                              split=tab_split),
        'enc-jp': lambda: ask(['node', os.path.join(HERE, 'ej_guess.js')], paths, env=env, split=tab_split),
        'chardet': lambda: ask(['chardetect'], paths, split=chardet_split),
    }
    raw = {tool: commands[tool]() for tool in TOOLS}
    results = []
    for kind, name, code, path, data in rows:
        answers = {tool: raw[tool].get(path, '?') for tool in TOOLS}
        folded = {tool: fold(re.sub(r'\s*\(.*\)', '', a)) for tool, a in answers.items()}
        ok = {tool: right(folded[tool], code, data) for tool in TOOLS}
        # An uncertain guess is never converted unasked, so for a file in no code it is right.
        ok['ruvex'] = ok['ruvex'] or (code == 'NONE' and uncertain(answers['ruvex']))
        results.append((kind, name, code, path, answers, folded, ok))
    return results


def cell(oks):
    return f'{sum(oks):4}/{len(oks):<4}'


def report(results):
    by_kind = defaultdict(list)
    by_kind_code = defaultdict(list)
    for r in results:
        by_kind[r[0]].append(r)
        by_kind_code[(r[0], r[2])].append(r)
    header = ''.join(f' {t:>9}' for t in TOOLS)
    print(f'{"kind":15} {"code":8}{header}')
    for (kind, code), rs in sorted(by_kind_code.items()):
        print(f'{kind:15} {code:8}' + ''.join(f' {cell([r[6][t] for r in rs])}' for t in TOOLS))
    print(f'\n{"kind":24}{header}')
    for kind, rs in sorted(by_kind.items()):
        print(f'{kind:24}' + ''.join(f' {cell([r[6][t] for r in rs])}' for t in TOOLS))
    print(f'{"ALL":24}' + ''.join(f' {cell([r[6][t] for r in results])}' for t in TOOLS))
    known = [r for r in results if r[2] != 'NONE']
    if known:
        print(f'{"ALL KNOWN CODE":24}' + ''.join(f' {cell([r[6][t] for r in known])}' for t in TOOLS))
    unsure = [r for r in results if uncertain(r[4]['ruvex'])]
    print(f'\nruvex uncertain: {len(unsure)} files; right code among them:'
          f' {sum(r[6]["ruvex"] for r in unsure if r[2] != "NONE")} of {sum(r[2] != "NONE" for r in unsure)}')

    print('\nKinds where ruvex is below the best peer:')
    below = False
    for (kind, code), rs in sorted(by_kind_code.items()):
        ours = sum(r[6]['ruvex'] for r in rs)
        best = max(TOOLS[1:], key=lambda t: sum(r[6][t] for r in rs))
        if ours < sum(r[6][best] for r in rs):
            below = True
            print(f'  {kind} {code}: ruvex {ours}, {best} {sum(r[6][best] for r in rs)} of {len(rs)}')
            for r in rs:
                if not r[6]['ruvex']:
                    print('    ' + line(r))
    if not below:
        print('  none')
    print('\nEvery miss of ruvex:')
    misses = [r for r in results if not r[6]['ruvex']]
    print('\n'.join('  ' + line(r) for r in misses) if misses else '  none')


def line(r):
    kind, name, code, path, answers, folded, ok = r
    said = ' '.join(f'{t}={answers[t]}{"" if ok[t] else "(x)"}' for t in TOOLS)
    return f'{kind} {code} {os.path.basename(path)}: {said}'


def main():
    args = sys.argv[1:]
    keep = corpus = None
    sample = 1
    global TOOLS
    while '--without' in args:
        i = args.index('--without')
        TOOLS = tuple(t for t in TOOLS if t != args[i + 1])
        del args[i:i + 2]
    if '--sample' in args:
        i = args.index('--sample')
        sample = int(args[i + 1])
        del args[i:i + 2]
    if '--corpus' in args:
        i = args.index('--corpus')
        corpus = args[i + 1]
        del args[i:i + 2]
    if '--keep' in args:
        i = args.index('--keep')
        keep = args[i + 1]
        del args[i:i + 2]
    build = args[0] if args else os.path.join(HERE, '..', '..', 'build-kf')
    if corpus:
        report(run(build, None, corpus, sample))
    elif keep:
        os.makedirs(keep, exist_ok=True)
        report(run(build, keep))
    else:
        with tempfile.TemporaryDirectory() as tmp:
            report(run(build, tmp))


if __name__ == '__main__':
    main()
