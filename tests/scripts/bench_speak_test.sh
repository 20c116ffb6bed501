#!/usr/bin/env bash
# bench_speak_test.sh SOURCE_ROOT: bench/speak/run refuses, in one line and
# before it sets anything up, to measure "to /dev/null" when /dev/null is a
# regular file. The file is bound over /dev/null in a mount namespace of the
# test's own (root only); the machine's /dev/null is never touched.
set -uo pipefail
root="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ "$(id -u)" -ne 0 ] || ! unshare --mount --propagation private true 2> /dev/null; then
  echo "bench_speak_test: skipped (needs root and mount namespaces)"
  exit 0
fi
: > "$tmp/file"
unshare --mount --propagation private bash -c 'mount --bind "$1" /dev/null && exec bash "$2"' _ "$tmp/file" \
  "$root/bench/speak/run" > "$tmp/out.txt" 2> "$tmp/err.txt"
status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l < "$tmp/err.txt")" -ne 1 ] || ! grep -q "/dev/null is not the null character device" "$tmp/err.txt" ||
   [ -s "$tmp/out.txt" ]; then
  echo "bench_speak_test: a regular file as /dev/null: exit $status"; cat "$tmp/out.txt" "$tmp/err.txt"
  exit 1
fi
echo "bench_speak_test: passes"
