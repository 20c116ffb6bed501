#!/usr/bin/env bash
# rus_say_prosody_test.sh RUS_SAY DATA
# Whole sentences through rus-say: numbers read in words (word view, marks
# removed) and the junction view.
set -uo pipefail
tool="$1"; data="$2"
status=0
words() { "$tool" -d "$data" -w "$1" | sed 's/[<>]//g'; }
check() {
  local got
  got=$(words "$1")
  if [ "$got" != "$2" ]; then echo "rus-say -w '$1': got '$got', want '$2'"; status=1; fi
}
check "с 21 участником." "с двадцатью одним участником."
check "в 2023 году." "в две тысячи двадцать третьем году."
check "5 книг." "пять книг."
check "1 книгу." "одну книгу."
check "2 книги" "две книги."
check "21 книга" "двадцать одна книга."
check "к 2 столам" "к двум столам."
check "2000 рублей" "две тысячи рублей."
check "в 1900 году" "в тысяча девятисотом году."
check "в 2000 году" "в двухтысячном году."
check "с 1999 года" "с тысяча девятьсот девяносто девятого года."
check "2 года." "два года."
check "5 лет." "пять лет."
check "21 год." "двадцать один год."
check "к 5 годам." "к пяти годам."
check "в 95 году." "в девяносто пятом году."
check "1000000" "один миллион."
check "00" "ноль ноль."
check "12345678901234567890" "сто двадцать три четыреста пятьдесят шесть семьсот восемьдесят девять ноль двенадцать триста сорок пять шестьсот семьдесят восемь девяносто."

# -j: string, junction mark, phrase end, intonation type; tab-separated.
got=$("$tool" -d "$data" -j "Где он? Мама мыла раму, а папа спал." | sed 's/[<>]//g' | tr '\t' '|')
want='где| ||0
он|,|///|3
мама|_||0
мыла|=||0
раму|,|//|12
а|+||0
папа| ||0
спал|,|///|1'
if [ "$got" != "$want" ]; then printf 'rus-say -j: got\n%s\nwant\n%s\n' "$got" "$want"; status=1; fi
exit $status
