#!/usr/bin/env bash
# build_voices_test.sh DIVI32 SYC_WAV SOURCE_ROOT: the configuration of
# data/conf in a copy of the tree with no build folder beside it, and
# SORELDA_DATA unset: divi32 finds the voices of the build it comes from and
# speaks.
set -uo pipefail
divi32="$1"; sycwav="$2"; root="$3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/tree/data"
cp -r "$root/data/conf" "$tmp/tree/data/conf"
ln -s "$root/data/ru" "$tmp/tree/data/ru"
printf 'Привет, мир.\n' | iconv -f UTF-8 -t CP1251 > "$tmp/text.txt"
cd "$tmp/tree/data/conf"
if ! env -u SORELDA_DATA "$divi32" /r rsrc16.dsc /v voix16.dsc /c canaux16.dsc /i "$tmp/text.txt" /o "$tmp/out.syc" \
    2> "$tmp/err.txt"; then
  echo "divi32 failed in a tree without build/:"; cat "$tmp/err.txt"; exit 1
fi
"$sycwav" "$tmp/out.syc" "$tmp/out.wav" || exit 1
size=$(stat -c %s "$tmp/out.wav")
[ "$size" -gt 16044 ] || { echo "less than half a second of speech ($size bytes)"; exit 1; }
