# keld.exe under Wine on a private Xvfb server: what the Wine tests share. Sourced after
# setup.bash (the work folder is the current directory); starts Xvfb (gui_window.bash and its
# helpers), a wineserver of its own in the foreground and a Wine prefix inside the work folder, and
# sets the trap that stops the program, every process of that prefix and the servers by their ids.
# Anything that cannot be started fails the test: these tests exist to run under CI.
source "$here/../e2e/gui_window.bash"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko to install: the program needs neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINESERVER_PID=

# The processes of this prefix (Wine's services and programs, which detach from the shell).
prefix_pids() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ $pid == "$WINESERVER_PID" ]] && continue
    if tr "\0" "\n" 2>/dev/null <"$dir/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then echo "$pid"; fi
  done
}

stop_wine() {
  local pid k
  if [[ -n "$app" ]]; then kill "$app" 2>/dev/null || true; fi
  app=
  [[ -n "$WINESERVER_PID" ]] || return 0
  for pid in $(prefix_pids); do kill "$pid" 2>/dev/null || true; done
  for ((k = 0; k < 50; k++)); do [[ -z "$(prefix_pids)" ]] && break; sleep 0.1; done
  for pid in $(prefix_pids); do kill -9 "$pid" 2>/dev/null || true; done
  kill "$WINESERVER_PID" 2>/dev/null || true
  wait "$WINESERVER_PID" 2>/dev/null || true
  WINESERVER_PID=
}

wine_cleanup() {
  stop_wine
  stop_xvfb
  remove_work
}
trap wine_cleanup EXIT

start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -f -p >wineserver.log 2>&1 &
  WINESERVER_PID=$!
  local k
  for ((k = 0; k < 100; k++)); do
    # The server works in its own folder, where its socket appears once it takes connections.
    [[ -S /proc/$WINESERVER_PID/cwd/socket ]] && break
    kill -0 "$WINESERVER_PID" 2>/dev/null || fail "wineserver did not start: $(cat wineserver.log)"
    sleep 0.1
  done
  [[ -S /proc/$WINESERVER_PID/cwd/socket ]] || fail "wineserver takes no connections: $(cat wineserver.log)"
  timeout 300 wine wineboot --init >wineboot.log 2>&1 || fail "Wine's prefix was not made: $(tail -5 wineboot.log)"
}

# run_exe FILE ARGS...: keld.exe (or a file packed on it) in the background under Wine.
run_exe() {
  start wine "$@"
}
