#!/usr/bin/env python3
"""Scores the readings of the hard parts of a table of sentences.

Each line of the table (tab-separated) gives an id, a domain, a category, a
sentence and the right reading of one hard part of it, with alternatives
separated by " | ". The sentence is read by `rus-say -w`; the part is right
when one alternative appears in the reading as whole words. Stress marks
count only for the categories "places" and "homographs" (a "<" after the
stressed vowel), and ё only for "yo"; elsewhere both are ignored. An
initialism's letters count whether the reading writes them as words or as
one (сэ шэ а, сэшэа).

usage: score.py [--rus-say PATH] [--data DIR] [-v] [TABLE]
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def normalise(text, stress, yo, letters=False):
    text = text.lower().replace('<<', '<').replace('>', '')
    if stress:
        text = re.sub(r"ё(?!<)", "ё<", text)
    if not stress:
        text = text.replace('<', '')
    if not yo:
        text = text.replace('ё', 'е')
    text = re.sub(r'[^a-zа-яё<]+', ' ', text)
    if letters:  # an initialism's letters may be written as one word
        return text.replace(' ', '')
    return ' ' + ' '.join(text.split()) + ' '


def read(rus_say, data, sentence):
    cmd = [rus_say, '-w'] + (['-d', data] if data else []) + [sentence]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    return run.stdout.replace('\n', ' ')


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--rus-say', default=os.path.join(ROOT, 'build', 'rus-say'))
    ap.add_argument('--data', default=None)
    ap.add_argument('-v', action='store_true', help='list the parts read wrong')
    ap.add_argument('table', nargs='?', default=os.path.join(HERE, 'held_out.tsv'))
    args = ap.parse_args()

    rows = []
    with open(args.table, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            rows.append(line.split('\t'))
    sentences = sorted({r[3] for r in rows})
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        readings = dict(zip(sentences, pool.map(
            lambda s: read(args.rus_say, args.data, s), sentences)))

    right = collections.Counter()
    total = collections.Counter()
    for ident, _domain, category, sentence, expected in rows:
        stress = category in ('places', 'homographs')
        yo = category == 'yo'
        letters = category == 'initialisms'
        got = normalise(readings[sentence], stress, yo, letters)
        ok = any(normalise(alt, stress, yo, letters) in got for alt in expected.split(' | '))
        total[category] += 1
        right[category] += ok
        if not ok and args.v:
            print(f'{ident} [{category}] {sentence}\n    want: {expected}\n    got:  {readings[sentence].strip()}')
    for category in sorted(total):
        print(f'{category:14} {right[category]:4} / {total[category]:<4} {100.0 * right[category] / total[category]:5.1f}%')
    all_right, all_total = sum(right.values()), sum(total.values())
    print(f'{"all":14} {all_right:4} / {all_total:<4} {100.0 * all_right / all_total:5.1f}%')


if __name__ == '__main__':
    sys.exit(main())
