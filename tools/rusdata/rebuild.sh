#!/usr/bin/env bash
# Rebuilds every file of data/ru from the sources into OUT:
#   rebuild.sh RUSDATA_PROGRAM SOURCE_ROOT OUT
# (reads data/ru/src and the voices' label map data/voices/src/phones.txt)
set -euo pipefail
tool="$1"; root="$2"; out="$3"
voice=/usr/share/festival/voices/russian/msu_ru_nsh_clunits
lexicon="$voice/dict/msu_ru_nsh_dict.scm"
az="$root/tools/rusdata/node_modules/az"
# The English-Russian dictionary whose Russian words mark their stressed vowel
# with a capital letter (dictd format: a gzip-compatible text).
accented=/usr/share/dictd/mueller7accent.dict.dz
work="$out.work"
# What the rebuild reads beside the tree; each missing piece is named with the
# way to get it.
missing=0
need() { echo "rebuild.sh: $1 is missing: $2" >&2; missing=1; }
command -v node >/dev/null 2>&1 || need "the program node" "run scripts/setup (Debian package nodejs)"
[ -f "$az/package.json" ] || need "the npm module az ($az)" "run scripts/setup (it installs az into tools/rusdata/node_modules)"
[ -f "$accented" ] || need "the accented dictionary ($accented)" "run scripts/setup (Debian package mueller7accent-dict)"
[ -f "$lexicon" ] || need "the festvox-ru lexicon ($lexicon)" "run scripts/setup (Debian packages of scripts/packages.d/rusdata.txt)"
[ "$missing" = 0 ] || exit 1
mkdir -p "$out" "$work"
# The words of the lexicon whose paradigms are wanted.
grep -E '" (n|v|adj|adv-j|adv-v|num|num-p) \(' "$lexicon" | sed -E 's/^\("([^"]*)".*/\1/' | LC_ALL=C sort -u > "$work/words.txt"
node "$root/tools/rusdata/morph.js" "$az" < "$work/words.txt" > "$work/lexemes.txt"
gzip -dc "$accented" > "$work/accented.txt"
"$tool" build "$root/data/ru/src" "$lexicon" "$work/lexemes.txt" "$voice/lab" "$out" "$work/accented.txt"
