#!/usr/bin/env bash
# Builds the voices again into a fresh folder and compares every file with
# the voices of the build folder byte for byte.
# usage: reproduce_test.sh RUSVOICE CORPUS PHONEMAP VOICEDIR
set -euo pipefail
tool="$1"; corpus="$2"; map="$3"; built="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" build "$corpus" "$map" "$work" > /dev/null
status=0
for f in "$built"/ru16.* "$built"/ru08.* "$built"/ru16t.* "$built"/ru08t.*; do
  if ! cmp -s "$f" "$work/${f##*/}"; then echo "reproduce_test: ${f##*/} differs" >&2; status=1; fi
done
[ $status -eq 0 ] && echo "reproduce_test: same bytes"
exit $status
