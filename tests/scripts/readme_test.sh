#!/usr/bin/env bash
# readme_test.sh SOURCE_ROOT BUILD: the README's commands as a new user meets
# them. The set-up block runs scripts/build before any command that needs
# more than scripts/demo builds; every program a command names under build/
# is in BUILD; and the commands that speak, save a base and run the
# linguistic chain (the lines starting printf, echo, iconv, scripts/speak,
# "(cd data/conf" or build/rus-say) run in order from the top of the tree
# and succeed, with /tmp/ turned into a scratch folder and build/ into BUILD.
set -uo pipefail
root="$1"; build="$(cd "$2" && pwd)"
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "readme_test: $*"; status=1; }
# The command lines: those of the indented blocks.
grep -n '^    [^ -]' "$root/README.md" | sed 's/^\([0-9]*\):    /\1 /' > "$tmp/commands.txt"

first_build=$(awk '$2 == "scripts/build" { print $1; exit }' "$tmp/commands.txt")
first_more=$(grep -E 'build/tools/|build/rus-say|scripts/register-engine' "$tmp/commands.txt" | head -1 | cut -d' ' -f1)
[ -n "$first_build" ] || fail "no scripts/build command in the README"
[ -z "$first_more" ] || [ -z "$first_build" ] || [ "$first_build" -lt "$first_more" ] ||
  fail "line $first_more needs scripts/build, which comes at line $first_build"

for p in $(grep -oE '(\.\./\.\./|[" ])build/[A-Za-z0-9_./-]+' "$tmp/commands.txt" | sed 's|^.*build/||' | sort -u); do
  case "$p" in tools/Lectorin/*) [ -d "$build/tools/Lectorin" ] || continue ;; esac
  [ -x "$build/$p" ] || fail "the README names build/$p, which this build lacks"
done

cd "$root"
export SORELDA_BUILD="$build"
while read -r line text; do
  case "$text" in
    printf*|echo*|iconv*|scripts/speak*|"(cd data/conf"*|build/rus-say*) ;;
    *) continue ;;
  esac
  run=${text//\/tmp\//$tmp/}
  run=${run//..\/..\/build\//$build/}
  run=${run//build\/rus-say/$build/rus-say}
  if ! bash -c "$run" > "$tmp/out.txt" 2> "$tmp/err.txt"; then
    fail "README line $line failed: $text"; head -5 "$tmp/err.txt"
  fi
done < "$tmp/commands.txt"
exit $status
