#!/usr/bin/env bash
# Tests of scripts/speak on the build folder BUILD, one case a call:
#   failures  a missing file, a text that is not UTF-8, wrong arguments, a
#             build folder with a damaged voice, a damaged base and a chain whose
#             signal is all zeros each fail with a message, and leave an
#             existing OUT.wav as it was
#   held-out  ru_0010's text: its non-pause phonemes last within 20% of the
#             recording's labels, its median F0 is within 20% of the
#             speaker's over all held-out recordings (she reads ru_0010
#             itself lower than usual), and no sample is clipped (needs the
#             corpus, sptk)
#   mixed     a middle sentence with a date, a web address and an emoji adds
#             at least 1.5 s, and the emoji gets one warning naming it; a
#             line that looks like an item is spoken
#   no-words  texts without a word (punctuation only, empty, only embedded
#             commands) succeed through divi32 and speak, behind the real
#             chain and behind a stand-in whose signal is all zeros; a
#             command before a word still lets the word count
#   base      a base saved with "/s" and spoken with --base gives the same WAV;
#             relative TEXT and OUT.wav name files of the caller's folder;
#             OUT "-" writes the same WAV to standard output
#   outputs   what each kind of OUT gets (a stand-in kernel): a new name, a
#             file and a link's target the WAV, a FIFO and a character device
#             the WAV through them, left as they are; a folder and a file the
#             user may not write one line and exit 1, left as they are; no
#             temporary file is left anywhere
#   signals   SIGINT, SIGTERM or SIGHUP during a run end it by that signal,
#             an existing OUT.wav kept, and no temporary file left beside it
#             or in $TMPDIR
#   stream    OUT "-" sends the header (its sizes at the maximum) and the
#             first samples while the kernel is still at work
# usage: speak_test.sh CASE SPEAK BUILD [CORPUS]
set -euo pipefail
what="$1"; speak="$2"; build="$(cd "$3" && pwd)"; corpus="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SORELDA_BUILD="$build"
fail() { echo "speak_test: $what: $*" >&2; exit 1; }
samples() { echo $(( ($(stat -c %s "$1") - 44) / 2 )); }
# Runs speak, keeping its exit status in $status and its stderr in err.txt.
run() { set +e; "$speak" "$@" 2> "$work/err.txt"; status=$?; set -e; }
# A build folder whose stand-in divi32 puts a rate and a silence (a signal
# of zeros only), for speak's own checks: $work/silent.
make_silent() {
  mkdir -p "$work/silent"
  cp "$build/syc-wav" "$work/silent/"
  printf '#!/bin/sh\nprintf '"'"'%s'"'"'\n' \
    '\001\001\000\000\001\000\000\000\063\000\034\000\200\076\000\000\002\000\000\000\001\000\000\000\020\000\000\000\001\000\000\000\003\000\000\000\001\000\000\000\053\000\000\000\144\000\000\000\177\000\000\000\002\000\000\000' \
    > "$work/silent/divi32"
  chmod +x "$work/silent/divi32"
}
# The median F0 of 16 kHz 16-bit WAVs over their voiced frames.
median_f0() {
  for w in "$@"; do tail -c +45 "$w"; done | sptk x2x +sf | sptk pitch -a 0 -s 16 -p 80 -L 60 -H 400 -o 1 |
    sptk x2x +fa | awk '$1 > 0' | sort -g | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'
}
# The configuration speak uses, with its resources as speak writes them.
conf="$(cd "$(dirname "$speak")/../data/conf" && pwd)"
needs_voices() {
  [ -f "$build/voices/ru16.dsc" ] || fail "no voices in $build/voices (scripts/setup installs the corpus)"
  sed -e "s|\.\./\.\./build/voices|$build/voices|" -e "s|: \.\./ru|: $conf/../ru|" "$conf/rsrc16.dsc" > "$work/rsrc.dsc"
}

# A stand-in kernel in folder $1 (beside a copy of syc-wav): a rate of 16 kHz,
# 100 samples of 257, a wait for a line on the FIFO $SPEAK_TEST_HOLD when it is
# set, 100 more samples and the end of the stream.
standin() {
  mkdir -p "$1"
  cp "$build/syc-wav" "$1/"
  cat > "$1/divi32" <<'STANDIN'
#!/bin/sh
samples() { printf '\062\000\310\000'; printf '%0200d' 0 | tr 0 '\001'; }
printf '\001\001\000\000\001\000\000\000\063\000\034\000\200\076\000\000\002\000\000\000\001\000\000\000\020\000\000\000\001\000\000\000\003\000\000\000\001\000\000\000'
samples
if [ -n "${SPEAK_TEST_HOLD:-}" ]; then read -r _ < "$SPEAK_TEST_HOLD"; fi
samples
printf '\177\000\000\000\002\000\000\000'
STANDIN
  chmod +x "$1/divi32"
}
# The hidden files of folder $1 (temporary files).
hidden() { find "$1" -mindepth 1 -maxdepth 1 -name '.*' -printf '%f\n'; }
has_hidden() { [ -n "$(hidden "$1")" ]; }
ended() { ! kill -0 "$1" 2> /dev/null; }
# Waits up to 60 s for command "$@" to succeed.
await() { for _ in $(seq 1200); do "$@" && return 0; sleep 0.05; done; return 1; }
# The WAV of the stand-in with the header's sizes at the maximum.
streamed() { head -c 4 "$1"; printf '\377\377\377\377'; tail -c +9 "$1" | head -c 32; printf '\377\377\377\377'; tail -c +45 "$1"; }

case "$what" in
  outputs)
    standin "$work/tone"
    export SORELDA_BUILD="$work/tone"
    echo "Привет." > "$work/text.txt"
    run "$work/text.txt" "$work/ref.wav"
    [ "$status" -eq 0 ] && [ "$(stat -c %s "$work/ref.wav")" -eq 444 ] || fail "the stand-in's WAV: exit $status: $(cat "$work/err.txt")"
    streamed "$work/ref.wav" > "$work/ref-streamed.wav"
    # KIND  what OUT is before the run; the exit status; what it is after.
    rows="new file link fifo device folder read-only"
    missed=0
    miss() { echo "speak_test: $what: $*" >&2; missed=1; }
    for kind in $rows; do
      dir="$work/$kind"; out="$dir/out"; mkdir "$dir"
      want=0; after=ref; reader=""
      case "$kind" in
        new) ;;
        file) echo OLD > "$out" ;;
        link) echo OLD > "$dir/target"; ln -s target "$out"; after=link ;;
        fifo) mkfifo "$out"; after=fifo
              timeout 60 cat "$out" > "$work/fifo-got.wav" & reader=$! ;;
        device)
          if [ "$(id -u)" -ne 0 ] || ! mknod "$out" c 1 3 2> /dev/null || ! (: > "$out") 2> /dev/null; then
            echo "speak_test: outputs: no character device row (needs root and a folder that allows devices)"
            continue
          fi
          after=device ;;
        folder) mkdir "$out"; want=1; after=folder ;;
        read-only) echo OLD > "$out"; chmod 444 "$out"
                   # As root a read-only file may still be written.
                   if [ ! -w "$out" ]; then want=1; after=old; fi ;;
      esac
      run "$work/text.txt" "$out"
      [ -z "$reader" ] || wait "$reader" || true
      [ "$status" -eq "$want" ] || miss "$kind: exit $status, not $want: $(cat "$work/err.txt")"
      [ "$want" -eq 0 ] || [ "$(wc -l < "$work/err.txt")" -eq 1 ] || miss "$kind: not one line: $(cat "$work/err.txt")"
      case "$after" in
        ref) [ -f "$out" ] && [ ! -L "$out" ] && cmp -s "$out" "$work/ref.wav" || miss "$kind: OUT is not the WAV" ;;
        old) [ "$(cat "$out")" = OLD ] || miss "$kind: the file was replaced" ;;
        link) [ -L "$out" ] && cmp -s "$dir/target" "$work/ref.wav" || miss "$kind: the link or its target is not the WAV" ;;
        fifo) [ -p "$out" ] && cmp -s "$work/fifo-got.wav" "$work/ref-streamed.wav" || miss "$kind: the FIFO's reader did not get the WAV" ;;
        device) [ "$(stat -c '%F %t %T' "$out")" = "character special file 1 3" ] || miss "$kind: the device was replaced" ;;
        folder) [ -d "$out" ] && [ -z "$(ls -A "$out")" ] || miss "$kind: the folder was written in" ;;
      esac
      [ -z "$(hidden "$dir")" ] && { [ ! -d "$out" ] || [ -L "$out" ] || [ -z "$(hidden "$out")" ]; } ||
        miss "$kind: a temporary file was left"
    done
    [ "$missed" -eq 0 ] || exit 1
    ;;
  signals)
    standin "$work/tone"
    export SORELDA_BUILD="$work/tone"
    echo "Привет." > "$work/text.txt"
    mkdir "$work/tmp" "$work/out"
    # A run left by a failed check is ended, its kernel let go.
    trap 'set +e; [ -z "${pid:-}" ] || kill -TERM "$pid" 2> /dev/null; [ ! -p "$work/hold" ] || { exec 4<> "$work/hold"; exec 4>&-; }
          rm -rf "$work"' EXIT
    for sig in INT TERM HUP; do
      echo OLD > "$work/out/kept.wav"
      rm -f "$work/hold"; mkfifo "$work/hold"
      # The run starts with the signals' default actions (a background job
      # of a script would ignore SIGINT).
      SPEAK_TEST_HOLD="$work/hold" TMPDIR="$work/tmp" env --default-signal=INT,TERM,HUP \
        "$speak" "$work/text.txt" "$work/out/kept.wav" 2> "$work/err.txt" &
      pid=$!
      # Once syc-wav writes beside OUT.wav (the kernel waits on the FIFO).
      await has_hidden "$work/out" || fail "$sig: no temporary file beside OUT.wav"
      kill -s "$sig" "$pid"
      await ended "$pid" || true
      # A kernel still waiting goes on to its end.
      exec 4<> "$work/hold"; exec 4>&-
      set +e; { wait "$pid"; } 2> /dev/null; status=$?; set -e
      [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "$sig: exit $status: $(cat "$work/err.txt")"
      [ "$(cat "$work/out/kept.wav")" = OLD ] || fail "$sig: the existing OUT.wav was replaced"
      [ -z "$(hidden "$work/out")" ] || fail "$sig: left beside OUT.wav: $(hidden "$work/out")"
      [ -z "$(ls -A "$work/tmp")" ] || fail "$sig: left in TMPDIR: $(ls -A "$work/tmp")"
    done
    ;;
  stream)
    standin "$work/tone"
    export SORELDA_BUILD="$work/tone"
    echo "Привет." > "$work/text.txt"
    run "$work/text.txt" "$work/ref.wav"
    [ "$status" -eq 0 ] || fail "the stand-in's WAV: exit $status: $(cat "$work/err.txt")"
    mkfifo "$work/hold"
    # The header and the first 100 samples come while the kernel waits on
    # the FIFO; then it goes on, and the rest follows.
    { SPEAK_TEST_HOLD="$work/hold" "$speak" "$work/text.txt" - 2> "$work/err.txt"; echo $? > "$work/status"; } |
      { timeout 60 dd bs=1 count=244 status=none > "$work/first.wav" || true
        # A line for the kernel, when it opens the FIFO (it may not have yet).
        timeout 60 sh -c 'echo go > "$1"' sh "$work/hold" || true
        cat > "$work/rest.wav"; }
    [ "$(cat "$work/status")" -eq 0 ] || fail "exit $(cat "$work/status"): $(cat "$work/err.txt")"
    [ "$(stat -c %s "$work/first.wav")" -eq 244 ] || fail "the first samples came only at the end"
    cat "$work/first.wav" "$work/rest.wav" | cmp -s - <(streamed "$work/ref.wav") ||
      fail "the stream is not the WAV with its sizes at the maximum"
    ;;
  failures)
    # A file that is not there.
    run "$work/none.txt" "$work/out.wav"
    [ "$status" -ne 0 ] && grep -q "none.txt: no readable text file" "$work/err.txt" || fail "a missing file: exit $status"
    # CP1251 bytes are not UTF-8; nothing is written.
    printf '\xcf\xf0\xe8\xe2\xe5\xf2.\n' > "$work/cp1251.txt"
    run "$work/cp1251.txt" "$work/out.wav"
    [ "$status" -eq 1 ] && grep -q "is not UTF-8 text" "$work/err.txt" || fail "a CP1251 text: exit $status"
    [ ! -e "$work/out.wav" ] || fail "a WAV was written for a CP1251 text"
    printf '\xff\xfe' | { run - "$work/out.wav"; [ "$status" -eq 1 ] && grep -q "standard input is not UTF-8" "$work/err.txt"; } ||
      fail "bytes on standard input that are not UTF-8"
    # Arguments.
    for args in "" "one" "a b c" "--base" "--nope a b"; do
      # shellcheck disable=SC2086
      run $args
      [ "$status" -eq 2 ] && grep -q "usage: scripts/speak" "$work/err.txt" || fail "arguments '$args': exit $status"
    done
    run --base "$work/none.dat" "$work/cp1251.txt" "$work/out.wav"
    [ "$status" -eq 1 ] && grep -q "no readable saved base" "$work/err.txt" || fail "a missing base: exit $status"
    # A build folder whose voice is damaged: the kernel cannot open the
    # voice, says so, and speak fails.
    mkdir -p "$work/build/voices"
    cp "$build/divi32" "$build/syc-wav" "$work/build/"
    echo damaged > "$work/build/voices/ru16.dsc"
    echo "Привет." > "$work/text.txt"
    SORELDA_BUILD="$work/build" run "$work/text.txt" "$work/out.wav"
    [ "$status" -eq 1 ] || fail "a build with a damaged voice: exit $status"
    grep -q "ru16.dsc" "$work/err.txt" && grep -q "divi32 failed" "$work/err.txt" ||
      fail "a build with a damaged voice: $(cat "$work/err.txt")"
    [ ! -e "$work/out.wav" ] || fail "a WAV was left by a failed run"
    # A damaged base: divi32 fails; the file already there stays, and no
    # temporary file is left beside it.
    echo SENTINEL > "$work/kept.wav"
    head -c 4096 /dev/zero | tr '\0' 'x' > "$work/damaged.dat"
    run --base "$work/damaged.dat" "$work/text.txt" "$work/kept.wav"
    [ "$status" -eq 1 ] && grep -q "divi32 failed" "$work/err.txt" || fail "a damaged base: exit $status"
    [ "$(cat "$work/kept.wav")" = SENTINEL ] || fail "a failed run replaced the existing OUT.wav"
    [ -z "$(find "$work" -maxdepth 1 -name '.speak-*')" ] || fail "a failed run left a temporary file"
    # A chain whose signal is all zeros (a stand-in divi32 puts a rate and a
    # silence): refused for a text with words, the existing file kept.
    make_silent
    SORELDA_BUILD="$work/silent" run "$work/text.txt" "$work/kept.wav"
    [ "$status" -eq 1 ] && grep -q "all zeros" "$work/err.txt" || fail "an all-zero signal: exit $status: $(cat "$work/err.txt")"
    [ "$(cat "$work/kept.wav")" = SENTINEL ] || fail "an all-zero run replaced the existing OUT.wav"
    ;;
  held-out)
    needs_voices
    command -v sptk > /dev/null || fail "sptk is not installed (scripts/setup)"
    [ -f "$corpus/lab/ru_0010.lab" ] || fail "no corpus in $corpus (festvox-ru, scripts/setup)"
    sed -n 's/^( ru_0010 "\(.*\)" )$/\1/p' "$corpus/etc/txt.done.data" | tr -d '+' > "$work/text.txt"
    run "$work/text.txt" "$work/out.wav"
    [ "$status" -eq 0 ] || fail "exit $status: $(cat "$work/err.txt")"
    # The sync records of the same run: speak's WAV holds no records, so the
    # chain runs once more into an item file.
    (cd "$conf" && iconv -f UTF-8 -t CP1251 "$work/text.txt" > "$work/text.cp1251" &&
      "$build/divi32" /r "$work/rsrc.dsc" /v voix16.dsc /c canaux16.dsc /i "$work/text.cp1251" /o "$work/out.syc" /e "$work/msg.txt")
    "$build/syc-wav" --sync "$work/out.syc" "$work/sync.wav" > "$work/sync.txt"
    cmp -s "$work/sync.wav" "$work/out.wav" || fail "the item file's WAV differs from speak's"
    spoken=$(awk '$2 != "#" { s += $3 } END { print s / 16000 }' "$work/sync.txt")
    recorded=$(awk 'NR > 1 && NF == 3 { if ($3 != "pau") s += $1 - prev; prev = $1 } END { print s }' "$corpus/lab/ru_0010.lab")
    f0=$(median_f0 "$work/out.wav")
    f0_rec=$(median_f0 "$corpus"/wav/ru_*0.wav)
    peak=$(tail -c +45 "$work/out.wav" | od -An -v -td2 -w2 | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
    echo "speak_test: ru_0010 phonemes $spoken s for $recorded s recorded; median F0 $f0 Hz for the speaker's $f0_rec Hz; peak $peak"
    awk -v a="$spoken" -v b="$recorded" -v f="$f0" -v g="$f0_rec" -v p="$peak" 'BEGIN {
      bad = 0
      if (a < 0.8 * b || a > 1.2 * b) { print "speak_test: phoneme durations off by more than 20%"; bad = 1 }
      if (f < 0.8 * g || f > 1.2 * g) { print "speak_test: median F0 off by more than 20%"; bad = 1 }
      if (p >= 32767 || p <= 1000) { print "speak_test: peak out of range"; bad = 1 }
      exit bad }' || exit 1
    ;;
  mixed)
    needs_voices
    printf 'Мы приехали в город.\nВстреча назначена на 12.05.2024, подробности на www.example.ru 😀.\nПотом мы пошли домой.\n' > "$work/three.txt"
    printf 'Мы приехали в город.\nПотом мы пошли домой.\n' > "$work/two.txt"
    run "$work/three.txt" "$work/three.wav"
    [ "$status" -eq 0 ] || fail "three sentences: exit $status: $(cat "$work/err.txt")"
    [ "$(grep -c 'warning' "$work/err.txt")" -eq 1 ] && grep -q "CP1251 has no code for 😀" "$work/err.txt" ||
      fail "the emoji's warning: $(cat "$work/err.txt")"
    run "$work/two.txt" "$work/two.wav"
    [ "$status" -eq 0 ] || fail "two sentences: exit $status: $(cat "$work/err.txt")"
    a=$(samples "$work/three.wav"); b=$(samples "$work/two.wav")
    echo "speak_test: with the middle sentence $((a / 16)) ms, without $((b / 16)) ms"
    [ $((a - b)) -ge 24000 ] || fail "the middle sentence adds less than 1.5 s"
    # A line that looks like an item is text: it is spoken, and ends nothing.
    printf 'Мы приехали в город.\nSYC_FIN\nПотом мы пошли домой.\n' > "$work/item.txt"
    run "$work/item.txt" "$work/item.wav"
    [ "$status" -eq 0 ] || fail "a line like an item: exit $status: $(cat "$work/err.txt")"
    [ "$(samples "$work/item.wav")" -gt "$b" ] || fail "a line like an item was not spoken"
    ;;
  no-words)
    needs_voices
    # The silent stand-in tries speak's own word test.
    make_silent
    # text | divi32 status | speak status | silent stand-in status
    while IFS='|' read -r text d s z; do
      printf '%s' "$text" > "$work/text.txt"
      iconv -f UTF-8 -t CP1251 "$work/text.txt" > "$work/text.cp1251"
      set +e
      (cd "$conf" && "$build/divi32" /r "$work/rsrc.dsc" /v voix16.dsc /c canaux16.dsc /i "$work/text.cp1251" \
        /o "$work/out.syc" 2> "$work/divi32.txt")
      got_d=$?
      set -e
      run "$work/text.txt" "$work/out.wav"
      got_s=$status
      SORELDA_BUILD="$work/silent" run "$work/text.txt" "$work/zeros.wav"
      got_z=$status
      [ "$got_d $got_s $got_z" = "$d $s $z" ] ||
        fail "'$text': divi32, speak, silent exit $got_d $got_s $got_z (wanted $d $s $z): $(cat "$work/divi32.txt" "$work/err.txt")"
    done <<'TABLE'
…|0|0|0
|0|0|0
«»|0|0|0
— …|0|0|0
\pitch{50}|0|0|0
\pause{300}|0|0|0
\vox{Ivan}|0|0|0
\notif{3}|0|0|0
\pitch{50}Да.|0|0|1
Да.|0|0|1
TABLE
    ;;
  base)
    needs_voices
    printf 'Привет, мир. Меня зовут Юрий.\n' > "$work/text.txt"
    (cd "$conf" && "$build/divi32" /r "$work/rsrc.dsc" /s "$work/base.dat" /e "$work/save.txt") ||
      fail "saving the base: $(cat "$work/save.txt")"
    run "$work/text.txt" "$work/plain.wav"
    [ "$status" -eq 0 ] || fail "exit $status: $(cat "$work/err.txt")"
    run --base "$work/base.dat" "$work/text.txt" "$work/based.wav"
    [ "$status" -eq 0 ] || fail "from the base: exit $status: $(cat "$work/err.txt")"
    cmp "$work/plain.wav" "$work/based.wav" || fail "the WAV from the saved base differs"
    [ "$(samples "$work/plain.wav")" -gt 16000 ] || fail "less than a second of audio"
    cd "$work"
    run text.txt relative.wav
    cd - > /dev/null
    [ "$status" -eq 0 ] || fail "relative names: exit $status: $(cat "$work/err.txt")"
    cmp "$work/plain.wav" "$work/relative.wav" || fail "a relative OUT.wav is not written in the caller's folder"
    # OUT "-": the same WAV on standard output, no file named "-".
    cd "$work"
    set +e; "$speak" text.txt - > "$work/stdout.wav" 2> "$work/err.txt"; status=$?; set -e
    cd - > /dev/null
    [ "$status" -eq 0 ] || fail "OUT -: exit $status: $(cat "$work/err.txt")"
    cmp "$work/plain.wav" "$work/stdout.wav" || fail "OUT - does not write the WAV to standard output"
    [ ! -e "$work/-" ] || fail "OUT - wrote a file named -"
    ;;
  *) echo "usage: speak_test.sh failures|held-out|mixed|no-words|base SPEAK BUILD [CORPUS]" >&2; exit 2 ;;
esac
echo "speak_test: $what passes"
