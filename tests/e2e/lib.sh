# The one fixture of the end-to-end tests: a private Xvfb display, a private
# dummy JACK server, a private settings folder, the real Velka and the
# simulated peers, all ended and removed when the test ends, whether it
# passes, fails or runs out of time.
#
# A test script sources this file and calls e2e_setup; then, as it needs:
#   e2e_start_monitor NAME [jack_midi_dump options]  a MIDI peer "NAME:input"
#                                                    whose dump is $E2E_TMP/NAME.txt
#   e2e_start_controller TYPE                        the simulated controller
#                                                    "controller:in/out", commands on fd 3,
#                                                    what it receives in $E2E_PADS
#   e2e_write_settings 'Key=value' ...               Velka.xml naming the controller
#   e2e_start_velka                                  the app, until its window shows
#   e2e_tap / e2e_hold / e2e_let_go                  the controller's pads
#   e2e_pad_state / e2e_pads P... / e2e_wait_received  what the controller shows and got
#   e2e_quit                                         pad 39 + [F4], exit status 0
#   e2e_expected_cleanup KIND                        a controller's clean-up messages
#   e2e_setting KEY                                  a value of Velka.xml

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
  [ -n "${E2E_WATCHDOG_PID:-}" ] && kill "$E2E_WATCHDOG_PID" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  if [ -n "${E2E_APP_PID:-}" ]; then
    kill -9 "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
  fi
  for pid in ${E2E_PEER_PIDS:-}; do kill "$pid" 2>/dev/null || true; done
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

# Sets up the display, the JACK server and the settings folder
# $E2E_SETTINGS. The test ends itself after $E2E_TIME_LIMIT seconds (default
# 100, below ctest's limit), so that its teardown still runs. With
# E2E_NO_DISPLAY=1 there is no display at all: no Xvfb, DISPLAY unset.
e2e_setup() {
  E2E_TMP=$(mktemp -d)
  E2E_SETTINGS="$E2E_TMP/settings"
  mkdir -p "$E2E_SETTINGS"
  trap e2e_cleanup EXIT
  trap 'echo "FAIL: interrupted" >&2; exit 1' INT TERM
  (
    sleep "${E2E_TIME_LIMIT:-100}" >/dev/null 2>&1 &
    trap 'kill $!; exit 0' TERM
    wait $! && { echo "FAIL: out of time" >&2; kill -TERM $$; }
  ) &
  E2E_WATCHDOG_PID=$!
  if [ "${E2E_NO_DISPLAY:-}" = 1 ]; then
    unset DISPLAY
  else
    e2e_start_xvfb
  fi
  e2e_start_jack
}

# jack_lsp with the given options, its whole output read before anyone
# looks at it, and never more than 5 s: a jack_lsp whose reader has gone
# has been seen to hang in jack_client_close.
e2e_jack_ports() {
  local out
  out=$(timeout 5 jack_lsp "$@" 2>/dev/null)
  printf '%s\n' "$out"
}

# Waits up to 5 s for JACK port $1.
e2e_wait_port() {
  local i
  for i in $(seq 1 50); do
    e2e_jack_ports | grep -qx "$1" && return 0
    sleep 0.1
  done
  e2e_fail "no JACK port $1"
}

# Starts jack_midi_dump as client $1 (further arguments go to it); what it
# receives is added to $E2E_TMP/$1.txt. Its process id goes to E2E_MONITOR_PID.
e2e_start_monitor() {
  local name=$1
  shift
  jack_midi_dump "$@" "$name" >>"$E2E_TMP/$name.txt" 2>&1 3>&- 4>&- &
  E2E_MONITOR_PID=$!
  E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
  e2e_wait_port "$name:input"
}

# Starts the simulated controller of type $1 (mk1, mk2, pro, apc, general)
# as JACK client "controller"; its commands go to fd 3, what it receives to
# $E2E_PADS.
# A controller started before is stopped first.
e2e_start_controller() {
  e2e_stop_controller
  E2E_PADS="$E2E_TMP/pads.txt"
  rm -f "$E2E_TMP/commands"
  mkfifo "$E2E_TMP/commands"
  "$E2E_SIM_CONTROLLER" "$1" controller <"$E2E_TMP/commands" >"$E2E_PADS" 2>&1 &
  E2E_CONTROLLER_PID=$!
  E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
  exec 3>"$E2E_TMP/commands"
  e2e_wait_port 'controller:out'
}

# Closes the controller's commands; it ends once it has received the rest.
# (Every process the fixture starts closes fds 3 and 4, the command pipes,
# so that closing them here ends the input of the controller.)
e2e_stop_controller() {
  [ -n "${E2E_CONTROLLER_PID:-}" ] || return 0
  exec 3>&-
  e2e_wait_exit "$E2E_CONTROLLER_PID" 10 || e2e_fail "the simulated controller did not end"
  E2E_CONTROLLER_PID=
}

# Writes $E2E_SETTINGS/Velka.xml naming the simulated controller's ports,
# with the given Key=value pairs.
e2e_write_settings() {
  local pair
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<PROPERTIES>'
    echo '  <VALUE name="Controller MIDI In" val="controller:out"/>'
    echo '  <VALUE name="Controller MIDI Out" val="controller:in"/>'
    for pair in "$@"; do
      echo "  <VALUE name=\"${pair%%=*}\" val=\"${pair#*=}\"/>"
    done
    echo '</PROPERTIES>'
  } >"$E2E_SETTINGS/Velka.xml"
}

# The value of a key in Velka.xml.
e2e_setting() {
  sed -n "s/.*<VALUE name=\"$1\" val=\"\([^\"]*\)\".*/\1/p" "$E2E_SETTINGS/Velka.xml"
}

# Starts Velka on $E2E_SETTINGS (with further arguments, if given) and waits
# for its main window, whose id goes to E2E_WINDOW. A running controller
# forgets the frames of a run before.
e2e_start_velka() {
  [ -z "${E2E_CONTROLLER_PID:-}" ] || echo forget >&3
  "$E2E_VELKA" --settings-dir "$E2E_SETTINGS" "$@" >>"$E2E_TMP/app.log" 2>&1 3>&- 4>&- &
  E2E_APP_PID=$!
  E2E_WINDOW=$(e2e_wait_window Velka 20) || e2e_fail "main window did not appear"
}

# Waits up to $2 seconds for a line matching $1 in the controller's output.
e2e_wait_received() {
  local i
  for i in $(seq 1 $(($2 * 10))); do
    grep -qE "$1" "$E2E_PADS" && return 0
    sleep 0.1
  done
  return 1
}

e2e_tap() { echo "press $1" >&3; sleep 0.05; echo "release $1" >&3; sleep 0.05; }
e2e_hold() { echo "press $1" >&3; sleep 0.05; }
e2e_let_go() { echo "release $1" >&3; sleep 0.05; }

# Asks the controller for its pads; prints the 80 colour codes on one line.
e2e_pad_state() {
  local before i
  before=$(grep -c '^updated' "$E2E_PADS" || true)
  echo state >&3
  for i in $(seq 1 50); do
    [ "$(grep -c '^updated' "$E2E_PADS" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^state' "$E2E_PADS" | tail -1 | cut -d' ' -f2-
}

# The colour codes of the pads given, from one state reply.
e2e_pads() {
  local state
  state=$(e2e_pad_state)
  local p out=""
  for p in "$@"; do out="$out $(echo "$state" | cut -d' ' -f$((p + 1)))"; done
  echo "${out# }"
}

# Waits up to $1 seconds until every pad has been lit since the last
# set-up message.
e2e_wait_whole_frame() {
  local i
  for i in $(seq 1 $(($1 * 5))); do
    e2e_pad_state >/dev/null
    [ "$(grep '^updated' "$E2E_PADS" | tail -1)" = "updated 80" ] && return 0
    sleep 0.1
  done
  e2e_fail "the controller never got a whole frame"
}

# The clean-up messages of a kind: all sound off and all notes off on every
# channel, then every note dark, then (Launchpads) every controller at 0.
e2e_expected_cleanup() {
  local kind=$1 off=${2:-00} ch n
  if [ "$kind" = pro ]; then
    echo "recv f0 00 20 29 02 0c 0e 00 f7"
    echo "recv f0 00 20 29 02 0d 0e 00 f7"
  fi
  for ch in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
    echo "recv b$ch 78 00"
    echo "recv b$ch 7b 00"
  done
  for n in $(seq 0 127); do printf 'recv 90 %02x %s\n' "$n" "$off"; done
  if [ "$kind" = launchpad ] || [ "$kind" = pro ]; then
    for n in $(seq 0 127); do printf 'recv b0 %02x 00\n' "$n"; done
  fi
}

# Prints file $1 as Velka's recovery copy of it: its bytes, "VLKR", their
# length (8 bytes) and their FNV-1a (4 bytes), little-endian.
e2e_seal_copy() {
  local hash=2166136261 count=0 byte
  for byte in $(od -An -tu1 -v "$1"); do
    hash=$(( ((hash ^ byte) * 16777619) & 0xFFFFFFFF ))
    count=$((count + 1))
  done
  cat "$1"
  printf 'VLKR'
  e2e_little_endian "$count" 8
  e2e_little_endian "$hash" 4
}

# Prints number $1 as $2 little-endian bytes.
e2e_little_endian() {
  local i
  for ((i = 0; i < $2; i++)); do
    printf "\\x$(printf %02x $((($1 >> (8 * i)) & 255)))"
  done
}

# Clicks "EXIT" in window $1 once and waits for the program to end with 0.
e2e_click_exit() {
  xdotool mousemove --window "$1" 287 183 click 1
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "EXIT did not end the program"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
}

# Pad 39 with [F4] quits; the program must end with status 0.
e2e_quit() {
  e2e_hold 39
  e2e_tap 79
  e2e_wait_exit "$E2E_APP_PID" 30 || e2e_fail "pad 39 with [F4] did not end the program"
  E2E_APP_PID=
  [ "$E2E_EXIT_CODE" = "0" ] || { cat "$E2E_TMP/app.log"; e2e_fail "exit code $E2E_EXIT_CODE"; }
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

# Waits up to 10 s for window $1 to carry a 128 x 128 icon: the window may
# show before its icon is set (wine sets it after mapping the window).
e2e_wait_icon() {
  local i
  for i in $(seq 1 100); do
    xprop -id "$1" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (128 x 128)' && return 0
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

# Starts a private dummy JACK server (48000 Hz, periods of $E2E_JACK_PERIOD
# frames, 256 by default) for this test and exports JACK_DEFAULT_SERVER
# naming it; e2e_cleanup stops it. It runs in synchronous mode: each cycle
# waits for every client, so a monitor that the machine's load delays still
# reads every cycle (in asynchronous mode it now and then misses one, and
# what was sent in it). With
# E2E_JACK_ASYNC=1 it runs in JACK's usual asynchronous mode. The
# server inherits no open file of the test but its standard ones (a build
# lock held by the caller stays with the caller). A registry that only
# stale servers have filled is cleared. Servers of other programs starting
# or stopping at the same moment can make a start fail: it is tried again
# for up to 20 s.
e2e_start_jack() {
  local attempt
  for attempt in $(seq 1 20); do
    e2e_launch_jack && return 0
    if grep -q 'Too many servers' "$E2E_TMP/jackd.log" 2>/dev/null; then
      e2e_clear_stale_jack_registry || true
    fi
    sleep 1
  done
  e2e_fail "the dummy JACK server did not start: $(tail -3 "$E2E_TMP/jackd.log")"
}

# Starts a server named $1, or a new name.
e2e_launch_jack() {
  export JACK_DEFAULT_SERVER="${1:-velka-e2e-$$-${RANDOM}}"
  (
    for fd in /proc/"$BASHPID"/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec ${fd}>&-"
    done
    mode=-S
    [ "${E2E_JACK_ASYNC:-}" = 1 ] && mode=
    exec jackd $mode -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "${E2E_JACK_PERIOD:-256}" >"$E2E_TMP/jackd.log" 2>&1
  ) &
  E2E_JACK_PID=$!
  local i
  for i in $(seq 1 50); do
    if timeout 5 jack_lsp >/dev/null 2>&1; then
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
