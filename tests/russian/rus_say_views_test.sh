#!/usr/bin/env bash
# rus_say_views_test.sh RUS_SAY SYC_DUMP DATA
# The phone view of rus-say, and the items it writes as plain lines (-i) and
# as a binary item file (-o), which syc-dump shows as the same lines.
set -uo pipefail
tool="$1"; dump="$2"; data="$3"
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Words made of sounds the voice has get exactly its codes; a pause follows
# each sentence.
got=$("$tool" -d "$data" -p "Шест. Щи." | sed 's/[<>]//g')
want=$'шест\tsh e0 s t #\nщи\tsc i0 #'
if [ "$got" != "$want" ]; then echo "rus-say -p: got '$got', want '$want'"; status=1; fi
# A comma between short phrases makes no pause, and "#" marks none there.
got=$("$tool" -d "$data" -p "Да, да." | sed 's/[<>]//g')
want=$'да\td a0\nда\td a0 #'
if [ "$got" != "$want" ]; then echo "rus-say -p: got '$got', want '$want'"; status=1; fi

# -i and -o carry the same items; the pause phone "# " survives the file.
"$tool" -d "$data" -i -o "$tmp/items.syc" "Привет, как поживаешь." > "$tmp/plain.txt" || status=1
"$dump" "$tmp/items.syc" > "$tmp/dumped.txt" || status=1
if ! diff -q "$tmp/plain.txt" "$tmp/dumped.txt" >/dev/null; then
  echo "rus-say -o: the file does not hold the items of -i"; diff "$tmp/plain.txt" "$tmp/dumped.txt"; status=1
fi
if [ "$(grep -c '^SYC_PHO          # ' "$tmp/plain.txt")" != 2 ]; then
  echo "rus-say -i: want two pause phones"; cat "$tmp/plain.txt"; status=1
fi
exit $status
