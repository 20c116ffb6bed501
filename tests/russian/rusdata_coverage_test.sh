#!/usr/bin/env bash
# The committed Russian data against the stressed lexicon: enough stems, and
# enough of the lexicon's noun, adjective and verb forms generated from the
# stems and their classes with the lexicon's stress.
#   rusdata_coverage_test.sh RUSDATA DATADIR MIN_STEMS MIN_PERCENT
set -euo pipefail
tool="$1"; data="$2"; min_stems="$3"; min_percent="$4"
lexicon=/usr/share/festival/voices/russian/msu_ru_nsh_clunits/dict/msu_ru_nsh_dict.scm
report=$("$tool" coverage "$data" "$lexicon")
echo "$report"
stems=$(sed -n 's/^stems (dictionary entries): \([0-9]*\)$/\1/p' <<< "$report")
percent=$(sed -n "s/^generated from stems and classes with the lexicon's stress: [0-9]* (\([0-9.]*\)%)$/\1/p" <<< "$report")
[ -n "$stems" ] && [ -n "$percent" ] || { echo "coverage report not understood"; exit 1; }
awk -v s="$stems" -v p="$percent" -v ms="$min_stems" -v mp="$min_percent" 'BEGIN {
  status = 0
  if (s < ms) { printf "only %d stems, fewer than %d\n", s, ms; status = 1 }
  if (p < mp) { printf "only %.1f%% of the lexicon forms generated, less than %d%%\n", p, mp; status = 1 }
  exit status
}'
