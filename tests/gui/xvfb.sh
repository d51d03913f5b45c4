# Sourced by the GUI tests: starts a private Xvfb server for this shell and stops it on exit.
# After start_xvfb, DISPLAY names the server. Xvfb picks a free display number itself.
start_xvfb() {
  local fifo dir
  dir=$(mktemp -d)
  fifo="$dir/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local number
  if ! read -r -t 60 number <"$fifo"; then
    echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$dir"
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$number"
}

stop_xvfb() {
  if [[ -n "${XVFB_PID:-}" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
