#!/usr/bin/env bash
# Damaged copies of the built voices, each a small edit of one file, speak a
# sentence through the whole 16 kHz chain in divi32 (the voices found in a
# folder of the test's own): each is refused at load, or the run fails, with a
# message that names the damaged file; the sound voice and a sound saved base
# speak. A rule file whose rule makes a name that is no phone also fails
# rules-check. A saved base keeps each table's size and checksum: one whose
# table moved or changed is refused.
# usage: damaged_voice_test.sh DIVI32 RULES_CHECK VOICES SOURCE_DIR
set -uo pipefail
divi32="$1"; rules_check="$2"; voices="$3"; src="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$src/data/conf" "$work/conf"
sed -i -e "s|: \.\./ru|: $src/data/ru|" "$work/conf/rsrc16.dsc"
printf '%s\n' 'Завтра будет дождь, поэтому возьмите зонт.' | iconv -f UTF-8 -t CP1251 > "$work/text.txt"
v="$work/v"
failures=0
fail() { echo "damaged_voice_test: $*" >&2; failures=$((failures + 1)); }

# A fresh copy of the voices: links to the built files, copies of the ones named.
fresh() {
  rm -rf "$v"; mkdir "$v"
  for f in "$voices"/*; do ln -s "$f" "$v/$(basename "$f")"; done
  for name in "$@"; do rm "$v/$name"; cp "$voices/$name" "$v/$name"; done
  sed "s/ ru16.dsc / ${voice:-ru16}.dsc /" "$src/data/conf/voix16.dsc" > "$work/conf/voix16.dsc"
}
# Little-endian 32-bit words of a file.
get32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
put32() {
  local x; x=$(printf '%08x' $(( $3 & 0xffffffff )))
  printf "\\x${x:6:2}\\x${x:4:2}\\x${x:2:2}\\x${x:0:2}" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# A file of `size` bytes of one value (0 or 255).
constant() {
  local size; size=$(stat -c %s "$1")
  rm "$1"; truncate -s "$size" "$1.zero"
  if [ "$2" -eq 0 ]; then mv "$1.zero" "$1"; else tr '\0' '\377' < "$1.zero" > "$1"; rm "$1.zero"; fi
}
# Offset in a saved base of the loaded descriptor of a path (its record begins with the path).
descriptor() {
  local at
  for at in $(grep -obUaF "$2" "$1" | cut -d: -f1); do
    [ "$(get32 "$1" $((at + 264)))" = 2 ] && [ "$(od -An -tu1 -j $((at + ${#2})) -N1 "$1" | tr -d ' ')" = 0 ] &&
      { echo "$at"; return; }
  done
}
# Speaks the text; $status and $err hold the result.
speak() {
  (cd "$work/conf" && SORELDA_DATA="$v" "$divi32" /r rsrc16.dsc "$@" /i "$work/text.txt" > "$work/out.syc" \
     2> "$work/err.txt")
  status=$?
  err="$(cat "$work/err.txt")"
}
# expect NAME WANT: the run failed with a message holding WANT ("" for a run that speaks).
expect() {
  if [ -z "$2" ]; then
    [ "$status" -eq 0 ] && [ -s "$work/out.syc" ] || fail "$1: did not speak (exit $status): $err"
    return
  fi
  [ "$status" -ne 0 ] || fail "$1: exit 0"
  grep -qF -- "$2" <<<"$err" || fail "$1: no message \"$2\" in: $err"
}

rec14=$((14 * 2112))
# voice | files copied | edit (in $v) | message of the failure ("" speaks)
cases=(
  "ru16||:|"
  "ru16|ru16.seg|put32 \$v/ru16.seg $((rec14 + 64)) 99999999|Segmentation file $v/ru16.seg refused: mark 0 of record 14 (at 99999999) lies outside the diphone's signal"
  "ru16|ru16.seg|put32 \$v/ru16.seg $((rec14 + 88)) 1|Segmentation file $v/ru16.seg refused: mark 3 of record 14 (at 1) comes before the mark before it"
  "ru16|ru16.seg|for r in \$(seq 0 50 1901); do put32 \$v/ru16.seg \$((r * 2112 + 64)) 99999999; done|Segmentation file $v/ru16.seg refused: mark 0 of record 0"
  "ru16|ru16.ana|truncate -s 1048576 \$v/ru16.ana|diphones du texte n'ont donne aucun signal"
  "ru16|ru16.ana|truncate -s 1048576 \$v/ru16.ana|signal de diphone hors du fichier de signal $v/ru16.ana"
  "ru16|ru16.ana|constant \$v/ru16.ana 255|Signal file $v/ru16.ana refused: each of its $(stat -c %s "$voices/ru16.ana") bytes is 0xFF"
  "ru16t|ru16t.trm|constant \$v/ru16t.trm 255|Signal file $v/ru16t.trm refused: each of its $(stat -c %s "$voices/ru16t.trm") bytes is 0xFF"
  "ru16t|ru16t.trm|constant \$v/ru16t.trm 0|Signal file $v/ru16t.trm refused: each of its $(stat -c %s "$voices/ru16t.trm") bytes is 0x00"
  "ru16|ru16.dsc|sed -i 's/^16000\$/8000/' \$v/ru16.dsc|Segmentation file $v/ru16.seg refused: its voiced periods"
  "ru16|rus.rgl|sed -i '0,/^A0 := a0 ;/s//A0 := zz ;/' \$v/rus.rgl|'zz' is no phone"
)
for c in "${cases[@]}"; do
  IFS='|' read -r voice files edit want <<<"$c"
  # shellcheck disable=SC2086
  fresh $files
  eval "$edit"
  speak
  expect "$voice: $edit" "$want"
done

# The rule checker refuses the rule file of the last case.
"$rules_check" "$v/rus.rgl" "$v/ru16.dsc" > /dev/null 2>&1 && fail "rules-check: exit 0 for a rule making 'zz'"

# Saved bases: a sound one speaks; one whose table moved or changed is refused.
voice=ru16
fresh
(cd "$work/conf" && SORELDA_DATA="$v" "$divi32" /r rsrc16.dsc /s "$work/base.dat" > /dev/null 2>&1) ||
  fail "the base was not saved"
seg=$(descriptor "$work/base.dat" "$v/ru16.seg")
dsc=$(descriptor "$work/base.dat" "$v/ru16.dsc")
[ -n "$seg" ] && [ -n "$dsc" ] || fail "no descriptor of ru16.seg or ru16.dsc in the base"
speak /d "$work/base.dat"
expect "sound base" ""
if [ -n "$seg" ] && [ -n "$dsc" ]; then
  header1=$(get32 "$work/base.dat" 12)                      # file offset of segment 1
  for change in "seg 268 2112 the data of $v/ru16.seg are not where they were saved" \
                "dsc 0 0 the table of $v/ru16.dsc (5352 bytes) is not the one saved"; do
    read -r which field delta why <<<"$change"
    cp "$work/base.dat" "$work/bad.dat"
    at=${!which}
    if [ "$field" -eq 268 ]; then
      put32 "$work/bad.dat" $((at + 268)) $(( $(get32 "$work/bad.dat" $((at + 268))) + delta ))
    else
      # the descriptor record's compression word (segment 1, the record's offset 60)
      data=$(get32 "$work/bad.dat" $((at + 268)))
      put32 "$work/bad.dat" $((header1 + data + 60)) 1
    fi
    speak /d "$work/bad.dat"
    expect "base: $which" "Static data file $work/bad.dat refused: $why"
  done
fi
[ "$failures" -eq 0 ] || exit 1
echo "damaged_voice_test: every damaged voice refused or failed with its file named"
