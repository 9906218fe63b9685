#!/usr/bin/env bash
# tovra.exe under Wine, seen from Linux: a throw-away Wine prefix, a private CUPS scheduler on a
# loopback port with a label queue (Wine's spooler shows CUPS queues), the Linux
# tovra-dev-account as the account server, and curl as the client. Checks /status with a key,
# the printer list, the queue's paper sizes, and a raw print that lands as a CUPS job with its
# copies and media. Wine reports no printer state, so none is checked.
# With the Windows unit tests as a third argument, their checks that need a printer run against
# the same queue afterwards.
#   wine_blackbox_test.sh TOVRA_EXE TOVRA_DEV_ACCOUNT [TOVRA_WINDOWS_TESTS_EXE]
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 2 || $# -eq 3 ]] ||
  { echo "usage: $0 TOVRA_EXE TOVRA_DEV_ACCOUNT [TOVRA_WINDOWS_TESTS_EXE]" >&2; exit 2; }
exe=$(realpath "$1")
dev_account=$(realpath -m "$2")
unit_tests=${3:+$(realpath -m "$3")}
[[ $(id -u) -eq 0 ]] || skip "the private scheduler needs root"
command -v wine >/dev/null || skip "wine is not installed (scripts/build-windows installs it)"
command -v cupsd >/dev/null || skip "cupsd is not installed"
command -v ipptool >/dev/null || skip "ipptool is not installed"
[[ -x $dev_account ]] || skip "no Linux tovra-dev-account at $dev_account"

. "$(dirname "$0")/../scripts/private_cupsd.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tovra-wine.XXXXXX")
chmod 755 "$work"
mkdir -p "$work/out"
chmod 1777 "$work/out"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    [[ -n $pid ]] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  stop_private_cupsd
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(free_loopback_port)
start_private_cupsd "$work" "127.0.0.1:$port" "PreserveJobHistory Yes" || fail "no private scheduler"

# A label printer from CUPS's bundled drivers; it holds its jobs, so that they can be read back.
queue=TovraWine
lpadmin -p "$queue" -E -v "file://$work/out/$queue.prn" -m drv:///sample.drv/zebra.ppd
cupsdisable "$queue"

# The account server and an API key.
app_key=$("$dev_account" new-app-key)
token=$("$dev_account" new-token)
"$dev_account" serve --ca-file "$work/account-ca.pem" --token "$token" >"$work/account.out" 2>"$work/account.err" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/account.out ]] && break; sleep 0.1; done
account_port=$(head -n1 "$work/account.out")
[[ $account_port =~ ^[0-9]+$ ]] || fail "tovra-dev-account did not start: $(cat "$work/account.err")"
key=$(TOVRA_APP_KEY=$app_key "$dev_account" issue-key --token "$token")

# A fresh Wine prefix: made on the first start, without Mono or Gecko installers.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix"

# The account CA as Windows sees the file: Wine maps the Linux root to Z:.
ca_windows="Z:${work//\//\\}\\account-ca.pem"
TOVRA_APP_KEY=$app_key TOVRA_ACCOUNT_HOST=localhost:$account_port \
  TOVRA_ACCOUNT_CA_FILE=$ca_windows WINEPATH= \
  wine "$exe" --headless --port 0 >"$work/agent.out" 2>"$work/agent.err" &
agent_pid=$!
pids+=($agent_pid)
agent_port=
for _ in $(seq 600); do
  agent_port=$(sed -n 's/^Tovra SaaS Engine running on port \([0-9]*\).*/\1/p' "$work/agent.out" | head -n1)
  [[ -n $agent_port ]] && break
  grep -q '^Error' "$work/agent.out" && break
  sleep 0.1
done
[[ -n $agent_port ]] ||
  fail "tovra.exe did not start: $(cat "$work/agent.out" "$work/agent.err" | tr -d '\r')"
echo "ok: tovra.exe serves on port $agent_port"
agent=http://127.0.0.1:$agent_port

get() { curl -sS --max-time 120 -H "x-api-key: $key" "$@"; }

status=$(curl -sS --max-time 60 -o /dev/null -w '%{http_code}' "$agent/status")
[[ $status == 401 ]] || fail "/status without a key: $status"
answer=$(get "$agent/status")
[[ $answer == '{"status":"active","product":"Tovra SaaS Engine","version":"1.0.0"}' ]] ||
  fail "/status with a key: $answer"
echo "ok: /status with and without a key"

answer=$(get "$agent/v1/printers")
python3 - "$answer" "$queue" <<'PY' || fail "/v1/printers: $answer"
import json, sys
printers = json.loads(sys.argv[1])["printers"]
assert any(p["name"] == sys.argv[2] for p in printers), printers
PY
echo "ok: the printer list holds $queue"

answer=$(get -G --data-urlencode "printer=$queue" "$agent/v1/printers/paper-sizes")
python3 - "$answer" <<'PY' || fail "/v1/printers/paper-sizes: $answer"
import json, sys
sizes = json.loads(sys.argv[1])["paperSizes"]
assert sizes and all(s["width"] > 0 and s["height"] > 0 and s["name"] for s in sizes), sizes
PY
echo "ok: $queue has paper sizes"

# A 2 x 1 PNG, printed as two copies of a 4 x 6 in label.
png=iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADUlEQVR4nGP4z8AARgAO+gL+9R5MqQAAAABJRU5ErkJggg==
answer=$(printf '{"printer":"%s","image":"%s","width":101.6,"height":152.4,"copies":2,"jobName":"Wine label"}' \
  "$queue" "$png" | get -H 'Content-Type: application/json' --data-binary @- "$agent/v1/print/raw")
python3 - "$answer" <<'PY' || fail "/v1/print/raw: $answer"
import json, sys
answer = json.loads(sys.argv[1])
assert answer["status"] == "success", answer
PY
echo "ok: the print was answered: $answer"

# The job as CUPS holds it.
cat >"$work/jobs.test" <<'TEST'
{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-name,copies,media,job-originating-user-name
  DISPLAY job-name
  DISPLAY copies
  DISPLAY media
}
TEST
jobs=
for _ in $(seq 100); do
  jobs=$(ipptool -c "ipp://127.0.0.1:$port/printers/$queue" "$work/jobs.test" 2>/dev/null || true)
  [[ $(echo "$jobs" | wc -l) -ge 2 ]] && break
  sleep 0.2
done
echo "CUPS jobs of $queue:"
echo "$jobs"
[[ $(echo "$jobs" | wc -l) -eq 2 ]] || fail "not one job in CUPS"
# Two copies on the driver's 4 x 6 in label (the zebra driver's name for it is w288h432).
[[ $(echo "$jobs" | tail -n1 | cut -d, -f2-) == "2,w288h432" ]] ||
  fail "the job's copies and media: $(echo "$jobs" | tail -n1)"
echo "ok: one CUPS job with 2 copies on 4 x 6 in"

# Ctrl+C (Wine turns SIGINT into the console's Ctrl+C event) is a clean stop.
kill -INT "$agent_pid"
status=0
wait "$agent_pid" || status=$?
pids=("${pids[@]/$agent_pid/}")
[[ $status -eq 0 ]] || fail "tovra.exe ended with $status after Ctrl+C"
echo "ok: Ctrl+C stops tovra.exe with exit code 0"

if [[ -n $unit_tests ]]; then
  TOVRA_WINE_QUEUE=$queue wine "$unit_tests" --gtest_filter='Win32*' >"$work/unit.out" 2>&1 ||
    fail "the Win32 host's tests against $queue: $(tr -d '\r' <"$work/unit.out")"
  grep -q 'SKIPPED' "$work/unit.out" && fail "a Win32 host test skipped: $(tr -d '\r' <"$work/unit.out")"
  # A crash under Wine may end with exit code 0 before the tests are through.
  grep -q '^\[  PASSED  \]' "$work/unit.out" ||
    fail "the Win32 host's tests did not finish: $(tr -d '\r' <"$work/unit.out")"
  echo "ok: the Win32 host's tests against $queue"
fi
