#!/usr/bin/env bash
# rusdata_test.sh dump|rebuild|broken RUSDATA SOURCE_ROOT WORK
#   dump:    data/ru -> text form -> files, compared with data/ru
#   rebuild: the sources -> files, compared with data/ru
#   broken:  a copy of data/ru with limits broken: check names each one
#   sources: a small lexicon against a small accented text
set -euo pipefail
mode="$1"; tool="$2"; root="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"
if [ "$mode" = sources ]; then
  printf '("когда" cc (2))\n("рука" n (2))\n("город" n (1))\n("белок" n (1))\n("дом" n (1))\n' > "$work/lex.scm"
  # Stress as capitals; Лондоне (a capital consonant alone) marks none.
  printf 'when когдА; hand рукА, town гОрод; squirrel белОк; in Лондоне; МосквУ\n' > "$work/acc.txt"
  "$tool" sources "$work/lex.scm" "$work/acc.txt" "$work/conflicts.txt" > "$work/out.txt"
  status=0
  for want in "stressed words of the accented text: 5, distinct forms: 5" "attested by the accented text: 4 (100.0%)" \
              "of those, with a stress of the lexicon: 3 (75.0%)" "conflicts (the text has only other stresses): 1 (25.0%)" \
              "forms of the accented text the lexicon lacks: 1"; do
    grep -qF "$want" "$work/out.txt" || { echo "not reported: $want"; status=1; }
  done
  printf 'белок\tlexicon 1\ttext 2x1\n' | cmp -s - "$work/conflicts.txt" || { echo "conflicts:"; cat "$work/conflicts.txt"; status=1; }
  [ "$status" = 0 ] || cat "$work/out.txt"
  exit $status
fi
if [ "$mode" = broken ]; then
  cp -r "$root/data/ru" "$work/ru"
  cd "$work/ru"
  printf 'abcdefghijklmnopqrstu\n' >> digit2.ini                  # a 21-character number word
  printf 'abcdefghijklmnopqrst\nx\n' >> tr_file1.lst            # a line past the 19-character read
  head -c 48779 /dev/zero > f1.dat                                # past the ending table
  sed -i '5s/^../abc/' duration.par                                # a 3-character allophone name
  head -n 10 types.sub > t && mv t types.sub                      # fewer rows than read
  if "$tool" check . > "$work/out.txt"; then echo "check found nothing"; exit 1; fi
  status=0
  for want in "digit2.ini: number word longer than 20 characters" "tr_file1.lst: line longer than the 19-character read" \
              "f1.dat: more than 48778 bytes" "duration.par: allophone name longer than 2 characters" \
              "types.sub: fewer lines than the reader takes (19)" "tr_file2.lst: not as many lines as tr_file1.lst"; do
    grep -qF "$want" "$work/out.txt" || { echo "not reported: $want"; status=1; }
  done
  exit $status
fi
if [ "$mode" = dump ]; then
  "$tool" dump "$root/data/ru" "$work/text"
  "$tool" compile "$work/text" "$work/out"
else
  if ! bash "$root/tools/rusdata/rebuild.sh" "$tool" "$root" "$work/out" 2>"$work/report.txt"; then
    echo "the rebuild failed:"; tail -n 20 "$work/report.txt"; exit 1
  fi
fi
status=0
for f in "$root"/data/ru/*; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  # NOTICE and the front end's hand-written files are not built by rusdata.
  case "$name" in NOTICE|abb_rus.txt|user_rus.txt) continue ;; esac
  if ! cmp -s "$f" "$work/out/$name"; then
    echo "differs from data/ru: $name"
    status=1
  fi
done
for f in "$work"/out/*; do
  [ -e "$root/data/ru/$(basename "$f")" ] || { echo "not in data/ru: $(basename "$f")"; status=1; }
done
exit $status
