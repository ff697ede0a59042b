#!/usr/bin/env bash
# run.sh BIN_DIR OUT_DIR SCRIPT_DIR: starts its own Xvfb and openbox, runs each program on a fresh
# copy of the sample basin under the desktop check script of that program, and stops everything it
# started. Every wait is bounded. Fails naming the window, control and text that is wrong.
set -uo pipefail
bin="$1"; out="$2"; scripts="$3"

for tool in Xvfb openbox xprop sqlite3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "desktop: $tool is not installed (scripts/setup installs it)" >&2
    exit 1
  fi
done

rm -rf "$out"
mkdir -p "$out"
xvfb_pid=""; wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts connections.
exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$out/display" ]; then
  echo "desktop: Xvfb did not start" >&2; cat "$out/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$out/display")"

openbox --sm-disable >"$out/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  echo "desktop: openbox did not start" >&2; cat "$out/openbox.log" >&2; exit 1
fi

export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_AUTO_SCREEN_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
catalogue="zoa-kel database - secure.mdb"
status=0

# run_program PROGRAM SCRIPT [NAME [SEED]]: NAME is the folder of this run below OUT_DIR (the
# program's name by default); SEED, an SQL file beside the scripts, changes rows of the fresh
# catalogue before the start (not their number).
run_program() {
  local program="$1" script="$2" name="${3:-$1}" seed="${4:-}"
  local work="$out/$name"
  mkdir -p "$work"
  if ! timeout 120 "$bin/korvis_sampledata" "$work/basin" --scale 0 >"$work/sampledata.log" 2>&1; then
    echo "desktop: the sample basin could not be written for $program" >&2; cat "$work/sampledata.log" >&2
    return 1
  fi
  sed -e "s|@OUT@|$out|g" -e "s|@WORK@|$work|g" "$scripts/$script" >"$work/check.script"
  if [ -n "$seed" ] && ! sqlite3 "$work/basin/$catalogue" <"$scripts/$seed" >"$work/seed.log" 2>&1; then
    echo "desktop: $seed could not be applied for $name" >&2; cat "$work/seed.log" >&2
    return 1
  fi
  # The check stores nothing: it leaves every entry window by Cancel.
  local counts="SELECT (SELECT count(*) FROM master), (SELECT count(*) FROM reference),
    (SELECT count(*) FROM keywords), (SELECT count(*) FROM addsort)"
  local before
  before=$(sqlite3 "$work/basin/$catalogue" "$counts" 2>&1)
  (cd "$work/basin" && KORVIS_DESKTOP_CHECK="$work/check.script" timeout -k 5 150 "$bin/$program" \
    >"$work/program.log" 2>&1)
  local code=$?
  local report="$work/report.txt"
  local failed=0
  if [ -f "$report" ] && grep -q "^FAIL" "$report"; then
    echo "desktop: $name:" >&2
    sed -n 's/^FAIL /  /p' "$report" >&2
    failed=1
  fi
  if [ ! -f "$report" ] || ! grep -q "^DONE" "$report"; then
    echo "desktop: $name did not finish its check script (exit code $code)" >&2
    failed=1
  fi
  if [ "$code" -ne 0 ]; then
    echo "desktop: $name ended with exit code $code" >&2
    tail -n 20 "$work/program.log" >&2
    failed=1
  fi
  # The catalogue must still be there, whole, after the program closed by its close box.
  local check
  check=$(sqlite3 "$work/basin/$catalogue" "PRAGMA integrity_check" 2>&1)
  if [ "$check" != "ok" ]; then
    echo "desktop: $name left the catalogue damaged or missing: $check" >&2
    failed=1
  fi
  local after
  after=$(sqlite3 "$work/basin/$catalogue" "$counts" 2>&1)
  if [ "$after" != "$before" ]; then
    echo "desktop: $name changed the catalogue's rows (master|reference|keywords|addsort): $before before, $after after" >&2
    failed=1
  fi
  return $failed
}

run_program korvis viewer.script korvis viewer.sql || status=1
# The window manager places a window as it maps it; the main window must end up centred every time.
for start in 1 2 3 4 5 6; do
  run_program korvis starts.script "korvis-start$start" || status=1
done
run_program korvis_update update.script || status=1
[ $status -eq 0 ] && echo "desktop: both programs passed; pictures in $out"
exit $status
