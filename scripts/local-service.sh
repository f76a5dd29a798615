# Sourced by the scripts that run the local job service on a free port.

# start_local_service LOG COMMAND...: runs COMMAND (the service with its
# options, perhaps under a wrapper such as valgrind) in the background with
# its output in LOG, waits for the address it announces, and sets
# service_pid and url. Returns 1, with the log on standard error, when the
# service ends or says nothing for twenty seconds.
start_local_service() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  service_pid=$!
  url=""
  for _ in $(seq 400); do
    url=$(sed -n 's/^orvane-web-local listening on //p' "$log")
    [ -n "$url" ] && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the local service did not start:" >&2
  cat "$log" >&2
  return 1
}

# stop_local_service [SIGNAL]: sends SIGNAL (default TERM) to the service
# started above, if any, and waits for it.
stop_local_service() {
  [ -n "${service_pid:-}" ] || return 0
  kill "-${1:-TERM}" "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}
