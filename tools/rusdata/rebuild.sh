#!/usr/bin/env bash
# Rebuilds every file of data/ru from the sources into OUT:
#   rebuild.sh RUSDATA_PROGRAM SOURCE_ROOT OUT
# (reads data/ru/src and the voices' label map data/voices/src/phones.txt)
set -euo pipefail
tool="$1"; root="$2"; out="$3"
voice=/usr/share/festival/voices/russian/msu_ru_nsh_clunits
lexicon="$voice/dict/msu_ru_nsh_dict.scm"
az="$root/tools/rusdata/node_modules/az"
work="$out.work"
mkdir -p "$out" "$work"
# The words of the lexicon whose paradigms are wanted.
grep -E '" (n|v|adj|adv-j|adv-v|num|num-p) \(' "$lexicon" | sed -E 's/^\("([^"]*)".*/\1/' | LC_ALL=C sort -u > "$work/words.txt"
node "$root/tools/rusdata/morph.js" "$az" < "$work/words.txt" > "$work/lexemes.txt"
"$tool" build "$root/data/ru/src" "$lexicon" "$work/lexemes.txt" "$voice/lab" "$out"
