#!/usr/bin/env bash
# rusdata_test.sh dump|rebuild RUSDATA SOURCE_ROOT WORK
#   dump:    data/ru -> text form -> files, compared with data/ru
#   rebuild: the sources -> files, compared with data/ru
set -euo pipefail
mode="$1"; tool="$2"; root="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"
if [ "$mode" = dump ]; then
  "$tool" dump "$root/data/ru" "$work/text"
  "$tool" compile "$work/text" "$work/out"
else
  bash "$root/tools/rusdata/rebuild.sh" "$tool" "$root" "$work/out" 2>"$work/report.txt"
fi
status=0
for f in "$root"/data/ru/*; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  [ "$name" = NOTICE ] && continue
  if ! cmp -s "$f" "$work/out/$name"; then
    echo "differs from data/ru: $name"
    status=1
  fi
done
for f in "$work"/out/*; do
  [ -e "$root/data/ru/$(basename "$f")" ] || { echo "not in data/ru: $(basename "$f")"; status=1; }
done
exit $status
