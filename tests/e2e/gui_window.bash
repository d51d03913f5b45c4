# The window host on a private Xvfb server, driven with xdotool: what the window tests share.
# Sourced after setup.bash; sets the trap that stops the server and the program.
# Under the leak checker: fontconfig's caches live as long as the process.
export LSAN_OPTIONS=suppressions=$here/../gui/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
source "$here/../gui/xvfb.sh"
app=
cleanup() {
  if [[ -n "$app" ]]; then kill "$app" 2>/dev/null || true; fi
  stop_xvfb
  remove_work
}
trap cleanup EXIT
start_xvfb

# Polls for a window by its title; prints its id.
find_window() {
  local id k
  for ((k = 0; k < 600; k++)); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    if [[ -n "$id" ]]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
# Sets X, Y, WIDTH, HEIGHT of a window.
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# Clicks the middle of a control given in the main dialog's units (319 x 204).
click_units() {
  xdotool mousemove $((X + $1 * WIDTH / 319)) $((Y + $2 * HEIGHT / 204)) click 1
}
shot() { import -window root "$1"; }
# The colour of a pixel of a screenshot as RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-Fa-f]\{6\}' | head -1 | tr -d '#'
}
# The band's pixel at a fraction (percent) of its inner width.
band_pixel() { pixel "$1" $((X + 2 + ($WIDTH - 4) * $2 / 100)) $((Y + HEIGHT * 5 / 6 + 12)); }
# Starts a self-restoring file in the background.
start() {
  "$@" </dev/null >out.log 2>err.log &
  app=$!
}
# Clicks Quit until the program has gone (Quit is enabled once the job has closed); sets rc.
quit_and_wait() {
  local k
  for ((k = 0; k < 300; k++)); do
    if ! kill -0 "$app" 2>/dev/null; then break; fi
    click_units 200 195
    sleep 0.2
  done
  rc=0
  wait "$app" || rc=$?
  app=
}
# Polls screenshots until the band shows `colour` at `percent`; keeps the last one as $1.
await_band() {
  local k
  for ((k = 0; k < 240; k++)); do
    shot "$1"
    [[ "$(band_pixel "$1" "$2")" == "$3" ]] && return 0
    sleep 0.5
  done
  return 1
}
# Test only is enabled once the texts are read: clicks it until the band starts to fill.
click_test_only() {
  local k p
  for ((k = 0; k < 240; k++)); do
    click_units 209 160
    sleep 0.5
    shot started.png
    p=$(band_pixel started.png 0)
    [[ "$p" == "00FF00" || "$p" == "FF0000" ]] && return 0
  done
  return 1
}
# Keeps the main window's part of a screenshot.
keep() {
  if [[ -n "${KELD_GUI_SHOTS:-}" ]]; then
    convert "$1" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$KELD_GUI_SHOTS/$2"
  fi
}
