#!/usr/bin/env python3
"""Compares the kanji filter's guesses with nkf --guess and uchardet on the test corpus.

Not part of the test suite. Usage: compare_guessers.py BUILD_DIR
Encodes every corpus page (and pieces of it: one comment line or one word in a C++ file, a
one-word file) into each code, writes them to a temporary folder and asks each tool.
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
    'Shift_JIS': 'cp932', 'EUC-JP': 'euc_jp', 'ISO-2022-JP': 'iso2022_jp',
    'UTF-8': 'utf-8', 'UTF-16LE': 'utf-16-le', 'UTF-16BE': 'utf-16-be',
}
CPP = '#include <cstdio>\n\nint main()\n{\n    %s\n    return 0;\n}\n'
JP = re.compile(r'[\u3040-\u30ff\u4e00-\u9fff\uff66-\uff9f]+')

AUTHORED = {
    'word-hyouji': CPP % 'puts("x"); // 表示',
    'word-tesuto': CPP % 'puts("x"); // テスト',
    'word-halfwidth': CPP % 'puts("x"); // ｱｲｳ',
    'word-halfwidth-tesuto': CPP % 'puts("x"); // ﾃｽﾄ',
    'word-settei': CPP % 'int n = 0; // 設定',
    'word-kanji-pair': CPP % 'int n = 0; // 漢字',
    'cp932-only': CPP % 'int n = 0; // ①番目の㈱と髙橋さん',
    'file-hyouji': '表示',
    'file-tesuto': 'テスト',
    'file-halfwidth': 'ｱｲｳ',
    'file-nihongo': '日本語',
    'mail': 'Subject: meeting\nFrom: a@example.com\n\nこんにちは。\n明日の会議は十時からです。\nよろしくお願いします。\n',
}


def variants():
    for path in sorted(glob.glob(os.path.join(CORPUS, '*'))):
        name = os.path.basename(path)
        text = open(path, encoding='utf-8').read()
        yield 'page', name, text
        line = next((l for l in text.splitlines() if not l.startswith('.') and len(JP.findall(l)) >= 2), None)
        if line:
            yield 'comment-line', name, CPP % ('int n = 0; // ' + line.strip())
        words = [w for w in JP.findall(text) if 2 <= len(w) <= 4]
        if words:
            yield 'word-in-cpp', name, CPP % ('int n = 0; // ' + words[len(words) // 2])
            yield 'one-word-file', name, words[len(words) // 3]
    for name, text in AUTHORED.items():
        yield 'authored', name, text


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '..', '..', 'build-kf')
    tool = os.path.join(build, 'tests', 'kanjifilter', 'kanjifilter_guess')
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for kind, name, text in variants():
            for code, codec in CODES.items():
                try:
                    data = text.encode(codec)
                except UnicodeEncodeError:
                    continue
                path = os.path.join(tmp, f'{len(rows)}')
                open(path, 'wb').write(data)
                rows.append((kind, name, code, path))
        paths = [r[3] for r in rows]
        ours = {}
        for i in range(0, len(paths), 500):
            out = subprocess.run([tool] + paths[i:i + 500], capture_output=True, text=True).stdout
            for line in out.splitlines():
                guess, path = line.split('\t')
                ours[path] = guess
        results = defaultdict(lambda: defaultdict(lambda: [0, 0]))
        misses = []
        for kind, name, code, path in rows:
            nkf = subprocess.run(['nkf', '--guess', path], capture_output=True, text=True).stdout.split()[0]
            uch = subprocess.run(['uchardet', path], capture_output=True, text=True).stdout.strip().upper()
            answers = {
                'kanjifilter': ours.get(path, '?') == code,
                # nkf names UTF-16 without telling the byte order.
                'nkf': nkf == code or (nkf == 'UTF-16' and code.startswith('UTF-16')),
                'uchardet': uch == code.upper(),
            }
            for toolname, ok in answers.items():
                cell = results[(kind, code)][toolname]
                cell[0] += ok
                cell[1] += 1
                cell = results[('ALL', '')][toolname]
                cell[0] += ok
                cell[1] += 1
            if not answers['kanjifilter']:
                misses.append(f'{kind} {name} {code}: ours {ours.get(path)} nkf {nkf} uchardet {uch}')
    print(f'{"kind":14} {"code":12} {"kanjifilter":>12} {"nkf":>12} {"uchardet":>12}')
    for (kind, code), cells in sorted(results.items()):
        line = f'{kind:14} {code:12}'
        for toolname in ('kanjifilter', 'nkf', 'uchardet'):
            ok, total = cells[toolname]
            line += f' {ok:5}/{total:<6}'
        print(line)
    print('\nMisses of the kanji filter:')
    print('\n'.join(misses) if misses else '  none')


if __name__ == '__main__':
    main()
