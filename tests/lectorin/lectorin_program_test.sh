#!/usr/bin/env bash
# Tests of the Lectorin program, one case a call:
#   register  REGSERVER writes the audio object's class key into the user
#             hive and exits 0 without a display; UNREGSERVER removes it
#   no-voice  on a virtual display without voices: the form is centred on
#             the screen and logs Image1's place; SIGTERM closes it, and the
#             form's destruction writes the remembered voice back (cleared,
#             as it is not installed)
#   wayland   in a Wayland session the Ctrl+C option is disabled with a log
#             line; SIGINT closes the form
#   speak     with the probe server (tone generator) registered as the
#             Russian mode and LastEngine set to it: the voice is loaded, its
#             items alone are enabled, Ctrl+C held down for 0.4 s reads a
#             40-character clipboard into the file sink (at least 0.8 s of
#             tones, less the tones' first and last zero samples), the
#             screenshot shows the flag's stripes at Image1's place, and
#             LastEngine blanked before SIGTERM is written back
#   death     with the probe server as for speak: the server killed while
#             the reader is idle, the next read loads the voice again and
#             speaks that text (at least 0.8 s of tones), with no error
#   russian   the same with the engine server and the data folder
#             data/server: a Russian clipboard text set with xclip is read
#             into the file sink, at least 0.2 s of sound per word
# usage: lectorin_program_test.sh CASE LECTORIN SORELDA_REG [SERVER REGISTER_ENGINE DATA_FOLDER]
set -euo pipefail
what="$1"; lectorin="$2"; reg="$3"; probe="${4:-}"; register="${5:-}"; tone="${6:-}"
if { [ "$what" = speak ] || [ "$what" = death ] || [ "$what" = russian ]; } && [ -z "${LECTORIN_TEST_DISPLAY:-}" ]; then
  # The whole case runs on one virtual display, which xclip and xdotool use too.
  command -v xvfb-run > /dev/null || { echo "lectorin_program_test: xvfb-run is missing (bash scripts/setup)" >&2; exit 1; }
  exec env LECTORIN_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi
work="$(mktemp -d)"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "lectorin_program_test: $what: $*" >&2; [ -f "$work/log" ] && sed 's/^/  log: /' "$work/log" >&2; exit 1; }
export SORELDA_REGISTRY="$work/registry" SORELDA_RUNTIME_DIR="$work/run" XDG_RUNTIME_DIR="$work"
mkdir -p "$SORELDA_REGISTRY"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
hive="$SORELDA_REGISTRY/current_user.txt"
key='HKCU\Software\Trevane text To Speech\Lectorin'
# Waits (at most 30 s) for a log line matching the pattern.
wait_log() {
  for _ in $(seq 300); do
    grep -q -- "$1" "$work/log" 2>/dev/null && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.1
  done
  fail "no log line '$1'"
}
# Starts the program on a virtual display; pid is xvfb-run's, prog the program's.
start() {
  needs xvfb-run
  xvfb-run -a -s "-screen 0 640x480x24" "$lectorin" --log "$work/log" > "$work/out" 2>&1 &
  pid=$!
  wait_log '^layout Image1 '
  # xvfb-run's child is the program: signal it, not the wrapper.
  prog=$(pgrep -P "$pid" -f "$lectorin" || true)
  [ -n "$prog" ] || fail "the program is not running"
}
# Sends the signal and waits for the end: its status must be 0.
stop() {
  kill -"$1" "$prog"
  set +e; wait "$pid"; status=$?; set -e; pid=""
  [ "$status" = 0 ] || fail "exit status $status"
  grep -q '^destroyed' "$work/log" || fail "the form was not destroyed"
}
needs() { command -v "$1" > /dev/null || fail "$1 is missing (bash scripts/setup installs it)"; }
# Starts the program with the Russian mode as its last voice and the file
# sink, and waits until the voice is loaded and the form idle.
start_reader() {
  "$reg" set "$key" LastEngine sz "Sorelda Russian Drovik"
  export SORELDA_AUDIO="file:$work/out.wav"
  "$lectorin" --log "$work/log" > "$work/out" 2>&1 &
  pid=$!; prog=$pid
  wait_log '^loaded Sorelda Russian Drovik$'
  wait_log '^speed Medium 145$'  # the selection has returned: the form is idle
}
# Holds Ctrl+C down for 0.4 s (one xdotool run releases the keys when it
# ends) and waits for the end of every read it made; reads counts them.
read_clipboard() {
  xdotool keydown ctrl+c sleep 0.4 keyup ctrl+c
  wait_log '^read$'
  reads=$(grep -cx read "$work/log")
  for _ in $(seq 300); do
    [ "$(grep -cx 'speak end' "$work/log")" -ge "$reads" ] && break
    sleep 0.1
  done
  [ "$(grep -cx 'speak end' "$work/log")" -ge "$reads" ] || fail "the speech did not end"
}
# SIGTERM to the program started by start_reader: it must exit with 0.
end_reader() {
  kill -TERM "$prog"
  set +e; wait "$pid"; status=$?; set -e; pid=""
  [ "$status" = 0 ] || fail "exit status $status"
}
# Seconds from the first to the last sample above 0.1% of full scale in out.wav.
sound_length() {
  sox "$work/out.wav" -n silence 1 0.001 0.1% reverse silence 1 0.001 0.1% reverse stat 2>&1 |
    awk '/^Length/ { print $3 }'
}

case "$what" in
  register)
    env -u DISPLAY "$lectorin" REGSERVER || fail "REGSERVER exited $?"
    grep -q '^\[Software\\Sorelda\\Classes\\{.*}\\LocalServer32\]' "$hive" || fail "no class key in the hive"
    grep -qF "\"\"=\"$lectorin\"" "$hive" || fail "the local server is not this program"
    grep -qF '""="Lectorin.TREVANEADO"' "$hive" || fail "no prog id"
    env -u DISPLAY "$lectorin" UNREGSERVER || fail "UNREGSERVER exited $?"
    if grep -q 'Sorelda\\Classes' "$hive"; then fail "the class key is still there"; fi
    ;;
  no-voice)
    "$reg" set "$key" LastEngine sz "Sorelda Russian Drovik"
    start
    read -r _ _ x y w h < <(grep '^layout Image1 ' "$work/log")
    # The 164 x 140 form centred on 640 x 480, Image1 at 8, 84 in it.
    [ $((x - 8 + 82)) -ge 318 ] && [ $((x - 8 + 82)) -le 322 ] && [ $((y - 84 + 70)) -ge 238 ] &&
      [ $((y - 84 + 70)) -le 242 ] && [ "$w $h" = "48 32" ] || fail "Image1 at $x $y $w $h"
    grep -q '^class not registered' "$work/log" && fail "the class was not registered at start"
    grep -q 'Sorelda\\Classes' "$hive" || fail "no class key after the start"
    "$reg" set "$key" LastEngine sz "blanked"
    stop TERM
    [ "$("$reg" get "$key" LastEngine)" = "" ] || fail "LastEngine is '$("$reg" get "$key" LastEngine)'"
    ;;
  wayland)
    WAYLAND_DISPLAY=wayland-test start
    grep -q '^Ctrl+C disabled: a Wayland session has no global key state' "$work/log" || fail "no Wayland line"
    stop INT
    ;;
  speak)
    for t in xclip xdotool import convert sox; do needs "$t"; done
    SORELDA_REG="$reg" bash "$register" "$tone" --mode --server "$probe" > /dev/null
    start_reader
    grep -qx 'enabled Sorelda Russian Drovik' "$work/log" || fail "the Russian items are not enabled"
    [ "$(grep -c '^disabled Sorelda ' "$work/log")" = 14 ] || fail "not fourteen voices disabled"
    printf '%s' 'PrivetKakDelaSegodnyaHoroshayaPogodaDaa!' > "$work/text"
    [ "$(wc -c < "$work/text")" = 40 ] || fail "the text is not 40 characters"
    xclip -selection clipboard -i "$work/text"
    read_clipboard
    # The flag at Image1's place: white, blue and red from the top.
    read -r _ _ x y w h < <(grep '^layout Image1 ' "$work/log")
    import -window root "$work/shot.png"
    pixel() { convert "$work/shot.png" -format "%[pixel:p{$((x + w / 2)),$((y + h * $1 / 6))}]" info:; }
    [ "$(pixel 1)" = "srgb(255,255,255)" ] || fail "top stripe $(pixel 1)"
    [[ "$(pixel 3)" =~ ^srgb\(([0-9]+),([0-9]+),([0-9]+)\)$ ]] &&
      [ "${BASH_REMATCH[3]}" -gt 120 ] && [ "${BASH_REMATCH[1]}" -lt 60 ] || fail "middle stripe $(pixel 3)"
    [[ "$(pixel 5)" =~ ^srgb\(([0-9]+),([0-9]+),([0-9]+)\)$ ]] &&
      [ "${BASH_REMATCH[1]}" -gt 180 ] && [ "${BASH_REMATCH[3]}" -lt 80 ] || fail "bottom stripe $(pixel 5)"
    "$reg" set "$key" LastEngine sz ""
    end_reader
    [ "$("$reg" get "$key" LastEngine)" = "Sorelda Russian Drovik" ] || fail "LastEngine not written back"
    trimmed=$(sound_length)
    awk -v t="$trimmed" 'BEGIN { exit !(t + 0 >= 0.795) }' || fail "$trimmed s of sound after $reads reads"
    echo "lectorin_program_test: speak: $reads reads, $trimmed s of sound"
    ;;
  death)
    for t in xclip xdotool sox; do needs "$t"; done
    SORELDA_REG="$reg" bash "$register" "$tone" --mode --server "$probe" > /dev/null
    start_reader
    server=$(pgrep -P "$prog" || true)
    [ -n "$server" ] || fail "no engine server runs"
    kill -KILL "$server"
    # Ended (a zombie until the reader reaps it at its next read).
    for _ in $(seq 100); do
      state=$(ps -o stat= -p "$server" 2>/dev/null || true)
      [ -z "$state" ] || [ "${state#Z}" != "$state" ] && break
      sleep 0.1
    done
    printf '%s' 'PrivetKakDelaSegodnyaHoroshayaPogodaDaa!' | xclip -selection clipboard -i
    read_clipboard
    again=$(pgrep -P "$prog" || true)
    [ -n "$again" ] && [ "$again" != "$server" ] || fail "no new engine server after the read"
    end_reader
    if grep -q '^error ' "$work/log"; then fail "an error for the read after the engine's end"; fi
    trimmed=$(sound_length)
    awk -v t="$trimmed" 'BEGIN { exit !(t + 0 >= 0.795) }' || fail "$trimmed s of sound after $reads reads"
    echo "lectorin_program_test: death: $reads reads, $trimmed s of sound"
    ;;
  russian)
    for t in xclip xdotool sox; do needs "$t"; done
    server="$probe" data="$tone"
    voices="$(dirname "$reg")/voices"
    [ -f "$voices/ru16.dsc" ] || fail "no voices in $voices (scripts/setup, scripts/build)"
    SORELDA_REG="$reg" bash "$register" "$data" --rate 16 --mode --server "$server" > /dev/null
    start_reader
    text='Привет, мир. Как у тебя дела? Сегодня хорошая погода.'
    words=$(printf '%s' "$text" | wc -w)
    printf '%s' "$text" | xclip -selection clipboard -i
    read_clipboard
    end_reader
    trimmed=$(sound_length)
    awk -v t="$trimmed" -v w="$words" 'BEGIN { exit !(t + 0 >= 0.2 * w) }' ||
      fail "$trimmed s of sound for $words words ($reads reads)"
    echo "lectorin_program_test: russian: $reads reads, $words words, $trimmed s of sound"
    ;;
  *) fail "unknown case" ;;
esac
echo "lectorin_program_test: $what: ok"
