# Helpers shared by the end-to-end tests: a private Xvfb display and a
# private settings folder, both removed when the test ends.

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }

e2e_start_xvfb() {
  local n
  for n in $(seq 91 190); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
      Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      E2E_XVFB_PID=$!
      export DISPLAY=":${n}"
      local i
      for i in $(seq 1 50); do
        if xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null 2>&1; then
          return 0
        fi
        kill -0 "$E2E_XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
      kill "$E2E_XVFB_PID" 2>/dev/null || true
    fi
  done
  e2e_fail "no free X display for Xvfb"
}

e2e_cleanup() {
  local pid
  for pid in ${E2E_PEER_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${E2E_APP_PID:-}" ]; then
    kill -9 "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
  fi
  [ -n "${E2E_JACK_PID:-}" ] && e2e_stop_jack
  [ -n "${E2E_XVFB_PID:-}" ] && kill "$E2E_XVFB_PID" 2>/dev/null || true
  [ -n "${E2E_TMP:-}" ] && rm -rf "$E2E_TMP"
  return 0
}

# Stops the JACK server and waits for it: a server that is killed before it
# has shut down leaves its entry in the machine's JACK registry, and a full
# registry keeps every later server from starting.
e2e_stop_jack() {
  local i
  # A client killed just before cannot have been let go by the server yet:
  # stopping the server then leaves its entry behind too.
  sleep 1
  kill "$E2E_JACK_PID" 2>/dev/null || return 0
  for i in $(seq 1 50); do
    kill -0 "$E2E_JACK_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  return 0
}

e2e_setup() {
  E2E_TMP=$(mktemp -d)
  trap e2e_cleanup EXIT
  e2e_start_xvfb
}

# Waits up to $2 seconds for a window titled exactly $1 and prints its id.
e2e_wait_window() {
  local title=$1 timeout=$2 i id
  for i in $(seq 1 $((timeout * 10))); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for child process $1 to end and sets E2E_EXIT_CODE.
# Must run in the shell that started the process (not in a subshell).
e2e_wait_exit() {
  local pid=$1 timeout=$2 i
  for i in $(seq 1 $((timeout * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      E2E_EXIT_CODE=0
      wait "$pid" || E2E_EXIT_CODE=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Starts a private dummy JACK server (48000 Hz, 256-frame periods) for this
# test and exports JACK_DEFAULT_SERVER naming it; e2e_cleanup stops it. The
# server inherits no open file of the test but its standard ones (a build
# lock held by the caller stays with the caller). A registry that only
# stale servers have filled is cleared once.
e2e_start_jack() {
  local attempt
  for attempt in 1 2; do
    e2e_launch_jack && return 0
    grep -q 'Too many servers' "$E2E_TMP/jackd.log" 2>/dev/null || break
    e2e_clear_stale_jack_registry || break
  done
  e2e_fail "the dummy JACK server did not start"
}

e2e_launch_jack() {
  export JACK_DEFAULT_SERVER="velka-e2e-$$-${RANDOM}"
  (
    for fd in /proc/"$BASHPID"/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec ${fd}>&-"
    done
    exec jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$E2E_TMP/jackd.log" 2>&1
  ) &
  E2E_JACK_PID=$!
  local i
  for i in $(seq 1 50); do
    if jack_lsp >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$E2E_JACK_PID" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# A registry filled by servers that were killed is cleared while no server runs.
e2e_clear_stale_jack_registry() {
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/clear-stale-jack"
}
