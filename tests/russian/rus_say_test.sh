#!/bin/bash
# rus_say_test.sh RUS_SAY SOURCE_ROOT DIVI32: the word view of rus-say over
# the project's data, its text from the argument and from standard input,
# the front chain it runs (the items of the speech's chain up to kalinor),
# a long text and a sentence past the word table read to their end, its
# data found from any folder, and its refusal without data, of a text that
# is not UTF-8 and of a folder on its standard input.
set -uo pipefail
tool="$1"; root="$2"; divi32="$3"; data="$root/data/ru"
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
expect() {  # what, wanted, got
  if [ "$2" != "$3" ]; then echo "$1: wanted [$2], got [$3]"; status=1; fi
}
expect "word view, abbreviations read by the front chain" \
  "сло<<во - сло<<во, то< е<сть за<<мок." \
  "$("$tool" -d "$data" -w 'Слово - слово, т. е. за<мок.' 2>/dev/null)"
expect "two sentences from standard input" "$(printf 'ра<<з.\nдва<<.')" "$(printf 'раз. два' | "$tool" -d "$data" 2>/dev/null)"
err=$("$tool" -d "$data" -w 'а😀б😀в' 2>&1 >/dev/null)
expect "a character CP1251 lacks, named once" 1 "$(grep -c '😀' <<<"$err")"
expect "it reads as a blank" "а> б в." "$("$tool" -d "$data" -w 'а😀б😀в' 2>/dev/null)"

# The items are those of the speech's chain ending at kalinor, run by divi32
# in data/conf: figures, abbreviations, Latin words and symbols read alike.
text='Слово, ФСБ: 25 книг и Google, т.е. 5% за 1999 год.'
printf '%s\n' "$text" | iconv -f UTF-8 -t CP1251 > "$tmp/text.txt"
(cd "$root/data/conf" && "$divi32" /c canaux_kalinor.dsc /i "$tmp/text.txt" /o "$tmp/chain.txt" 2>/dev/null) || status=1
grep -v '^SYC_FIN ' "$tmp/chain.txt" > "$tmp/want.txt"
"$tool" -d "$data" -i "$text" > "$tmp/got.txt" 2>/dev/null || status=1
if ! diff "$tmp/want.txt" "$tmp/got.txt" > "$tmp/diff.txt"; then
  echo "rus-say -i differs from the speech's chain:"; head -20 "$tmp/diff.txt"; status=1
fi

# Every word of a long text comes out, and the run succeeds.
for _ in $(seq 3000); do printf 'слово '; done > "$tmp/long.txt"
words=$("$tool" -d "$data" -w < "$tmp/long.txt" 2>/dev/null | wc -w); rc=${PIPESTATUS[0]}
expect "3000 words in" "3000 0" "$words $rc"
# A sentence whose number words pass the word table is read in parts, whole:
# 600 figures (pieces of 256, then of 99) give 401 number words.
out=$("$tool" -d "$data" -w "Число $(printf '1%.0s' $(seq 600)) конец." 2>"$tmp/err.txt"); rc=$?
expect "a number past the word table: words, last word, status" "403 коне<<ц. 0" \
  "$(wc -w <<<"$out") $(tail -n 1 <<<"$out" | awk '{print $NF}') $rc"
if grep -q 'Too long Sentence' "$tmp/err.txt"; then echo "a number past the word table: a word was lost"; status=1; fi

# Without -d, the data are found from any folder.
expect "data found from /" "сло<<во - сло<<во." "$(cd / && "$tool" -w 'Слово - слово.' 2>/dev/null)"

err=$("$tool" -d /nonexistent/data -w 'слово' 2>&1 >/dev/null); rc=$?
expect "no data: exit status" 1 "$rc"
grep -q 'Cannot find file "pitch.par"' <<<"$err" || { echo "no data: kalinor's message missing"; status=1; }
# A CP1251 text, given or on standard input, and a folder on standard input:
# one line and exit 1, nothing printed, an -o file left as it was.
printf '\xcf\xf0\xe8\xe2\xe5\xf2.\n' > "$tmp/cp1251.txt"
echo SENTINEL > "$tmp/kept.syc"
for input in "arg" "stdin" "folder"; do
  case "$input" in
    arg) "$tool" -d "$data" -o "$tmp/kept.syc" "$(cat "$tmp/cp1251.txt")" > "$tmp/out.txt" 2> "$tmp/err.txt"; rc=$? ;;
    stdin) "$tool" -d "$data" -o "$tmp/kept.syc" < "$tmp/cp1251.txt" > "$tmp/out.txt" 2> "$tmp/err.txt"; rc=$? ;;
    folder) "$tool" -d "$data" -o "$tmp/kept.syc" < "$tmp" > "$tmp/out.txt" 2> "$tmp/err.txt"; rc=$? ;;
  esac
  expect "$input refused: status, lines, output" "1 1 0 SENTINEL" \
    "$rc $(wc -l < "$tmp/err.txt") $(wc -c < "$tmp/out.txt") $(cat "$tmp/kept.syc")"
done
grep -q 'standard input is not UTF-8 text' "$tmp/err.txt" || grep -q 'cannot read standard input' "$tmp/err.txt" ||
  { echo "a folder on standard input: $(cat "$tmp/err.txt")"; status=1; }
"$tool" -x >/dev/null 2>&1; expect "bad option" 2 "$?"
exit $status
