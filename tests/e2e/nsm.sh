# The test session manager of the NSM end-to-end tests, on top of lib.sh:
#   e2e_start_nsm                 tests/support/nsm_server.py; NSM_URL exported,
#                                 its commands on fd 6, what it receives in $E2E_NSM_LOG
#   e2e_nsm COMMAND...            one command (open, save, show, hide, ...)
#   e2e_wait_nsm REGEX SECONDS [N]  the N-th received line matching REGEX
#   e2e_start_velka_nsm ARGS...   Velka under it, without waiting for a window

e2e_start_nsm() {
  E2E_NSM_LOG="$E2E_TMP/nsm.txt"
  mkfifo "$E2E_TMP/nsm-in"
  python3 "$(dirname "${BASH_SOURCE[0]}")/../support/nsm_server.py" <"$E2E_TMP/nsm-in" >"$E2E_NSM_LOG" 2>&1 3>&- 4>&- &
  E2E_PEER_PIDS="${E2E_PEER_PIDS:-} $!"
  exec 6>"$E2E_TMP/nsm-in"
  local i
  for i in $(seq 1 50); do
    grep -q '^url ' "$E2E_NSM_LOG" && break
    sleep 0.1
  done
  NSM_URL=$(sed -n 's/^url //p' "$E2E_NSM_LOG")
  [ -n "$NSM_URL" ] || e2e_fail "the test session manager did not start"
  export NSM_URL
}

e2e_nsm() { echo "$*" >&6; }

e2e_wait_nsm() {
  local n=${3:-1} i
  for i in $(seq 1 $(($2 * 10))); do
    [ "$(grep -cE "$1" "$E2E_NSM_LOG" || true)" -ge "$n" ] && return 0
    sleep 0.1
  done
  return 1
}

e2e_start_velka_nsm() {
  [ -z "${E2E_CONTROLLER_PID:-}" ] || echo forget >&3
  "$E2E_VELKA" "$@" >>"$E2E_TMP/app.log" 2>&1 3>&- 4>&- 5>&- 6>&- &
  E2E_APP_PID=$!
}

# Whether step $2 of track 1 in the Velka.dat of folder $1 holds note $3
# in one of its six note slots.
e2e_step_has_note() {
  od -An -tu1 -j $(($2 * 14)) -N6 "$1/Velka.dat" | tr -s ' ' '\n' | grep -qx "$3"
}
