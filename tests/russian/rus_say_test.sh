#!/bin/bash
# rus_say_test.sh RUS_SAY SOURCE_ROOT: the word view of rus-say over the
# project's data, its text from the argument and from standard input, and
# its refusal without data.
set -uo pipefail
tool="$1"; data="$2/data/ru"
status=0
expect() {  # what, wanted, got
  if [ "$2" != "$3" ]; then echo "$1: wanted [$2], got [$3]"; status=1; fi
}
expect "word view" "сло<<во - сло<<во, э>фэ>с-бэ< за<<мок." "$("$tool" -d "$data" -w 'Слово - слово, ФСБ за<мок.' 2>/dev/null)"
expect "compound and sentences" "$(printf 'оди<н-й ра<<з.\nдва<<.')" "$(printf '1-й раз. два' | "$tool" -d "$data" 2>/dev/null)"
err=$("$tool" -d "$data" -w 'а€б€в' 2>&1 >/dev/null)
expect "a character CP866 lacks, named once" 1 "$(grep -c '€' <<<"$err")"
expect "it reads as a blank" "а> б в." "$("$tool" -d "$data" -w 'а€б€в' 2>/dev/null)"
err=$("$tool" -d /nonexistent/data -w 'слово' 2>&1 >/dev/null); rc=$?
expect "no data: exit status" 1 "$rc"
grep -q 'Cannot find file "pitch.par"' <<<"$err" || { echo "no data: kalinor's message missing"; status=1; }
"$tool" -x >/dev/null 2>&1; expect "bad option" 2 "$?"
exit $status
