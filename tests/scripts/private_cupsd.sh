# A CUPS scheduler of a test's own, so that the machine's scheduler and its queues are never
# touched. Sourced by test scripts (needs root):
#   start_private_cupsd WORK LISTEN [LINE...]
# makes the scheduler's folders under WORK, starts cupsd in the foreground listening on LISTEN (a
# socket path, or host:port), with each LINE added to its cupsd.conf, exports CUPS_SERVER, and
# waits until it answers; private_cupsd_pid is then its process. stop_private_cupsd ends it.
# WORK/log/error_log holds its complaints.

private_cupsd_pid=

start_private_cupsd() {
  local work=$1 listen=$2
  shift 2
  mkdir -p "$work"/{etc/ppd,run,cache,spool,tmp,log}
  chmod 1777 "$work/tmp"
  cat >"$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
StateDir $work/run
CacheDir $work/cache
RequestRoot $work/spool
TempDir $work/tmp
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
FileDevice Yes
CONF
  {
    echo "Listen $listen"
    echo "LogLevel warn"
    echo "Browsing No"
    local line
    for line in "$@"; do echo "$line"; done
    cat <<'CONF'
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  } >"$work/etc/cupsd.conf"
  export CUPS_SERVER=$listen
  cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" &
  private_cupsd_pid=$!
  local _
  for _ in $(seq 100); do lpstat -r >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the private scheduler did not start: $(cat "$work/log/error_log" 2>/dev/null)" >&2
  return 1
}

stop_private_cupsd() {
  [[ -n $private_cupsd_pid ]] || return 0
  kill -TERM "$private_cupsd_pid" 2>/dev/null && wait "$private_cupsd_pid" 2>/dev/null
  private_cupsd_pid=
  return 0
}

# A free TCP port on the loopback interface (cupsd takes no port 0).
free_loopback_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
