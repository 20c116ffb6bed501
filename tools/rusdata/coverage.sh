#!/usr/bin/env bash
# Coverage of the lexicon by data/ru, and how many of the generated forms the
# lexicon lacks the spelling dictionary hunspell-ru knows:
#   coverage.sh RUSDATA_PROGRAM DATADIR
set -euo pipefail
tool="$1"; data="$2"
lexicon=/usr/share/festival/voices/russian/msu_ru_nsh_clunits/dict/msu_ru_nsh_dict.scm
absent="$(mktemp)"
trap 'rm -f "$absent" "$absent.unknown"' EXIT
"$tool" coverage "$data" "$lexicon" "$absent"
hunspell -d ru_RU -i utf-8 -l < "$absent" > "$absent.unknown" || true
total=$(wc -l < "$absent"); unknown=$(wc -l < "$absent.unknown")
echo "of the generated forms the lexicon lacks, hunspell-ru knows: $((total - unknown)) of $total"
