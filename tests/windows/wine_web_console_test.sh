#!/usr/bin/env bash
# tovra.exe under Wine with its web console, seen from Linux: started with TOVRA_CONSOLE_PORT=0 it
# writes the console file in the user's local application data (its access list read back by the
# Windows tests), `tovra.exe --console-url` prints a login URL whose token opens a session once,
# and a clean stop removes the file. Runs in the Wine prefix of WINEPREFIX.
#   wine_web_console_test.sh TOVRA_EXE TOVRA_WINDOWS_TESTS_EXE
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $# -eq 2 ]] || { echo "usage: $0 TOVRA_EXE TOVRA_WINDOWS_TESTS_EXE" >&2; exit 2; }
exe=$(realpath "$1")
unit_tests=$(realpath "$2")
command -v wine >/dev/null || skip "wine is not installed (scripts/build-windows installs it)"
command -v curl >/dev/null || skip "curl is not installed"
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix}"
export WINEDEBUG=${WINEDEBUG:--all}

work=$(mktemp -d "${TMPDIR:-/tmp}/tovra-wine-console.XXXXXX")
agent_pid=
cleanup() {
  [[ -n $agent_pid ]] && kill -TERM "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The file as Linux sees it: %LOCALAPPDATA% is C:\users\<user>\AppData\Local in the prefix.
local_app_data=$(wine cmd.exe /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
console_file=$(winepath -u "$local_app_data\\Tovra\\console" 2>/dev/null)
[[ -n $console_file ]] || fail "no local application data folder in $WINEPREFIX"
rm -f "$console_file"

TOVRA_CONSOLE_PORT=0 wine "$exe" --headless --port 0 >"$work/agent.out" 2>"$work/agent.err" &
agent_pid=$!
console_port=
for _ in $(seq 300); do
  console_port=$(sed -n 's|^Operator console on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/agent.out" | head -n1)
  [[ -n $console_port ]] && break
  grep -q '^Operator console not started' "$work/agent.out" && break
  kill -0 "$agent_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n $console_port ]] ||
  fail "no web console: $(cat "$work/agent.out" "$work/agent.err" | tr -d '\r')"
[[ -f $console_file ]] || fail "no console file at $console_file"
grep -qx "port=$console_port" "$console_file" || fail "the file names another port"
echo "ok: the web console listens on port $console_port; its file is $local_app_data\\Tovra\\console"

TOVRA_WINE_CONSOLE_AGENT=1 wine "$unit_tests" --gtest_filter='ConsoleFileOfTheAgent.*' \
  >"$work/acl.out" 2>&1 || fail "the file's access list: $(tr -d '\r' <"$work/acl.out")"
grep -q 'SKIPPED' "$work/acl.out" && fail "the access list was not checked: $(tr -d '\r' <"$work/acl.out")"
echo "ok: the file is the user's alone"

url=$(wine "$exe" --console-url 2>"$work/url.err" | tr -d '\r') ||
  fail "--console-url: $(tr -d '\r' <"$work/url.err")"
[[ $url =~ ^http://127\.0\.0\.1:$console_port/#([A-Za-z0-9_-]+)$ ]] || fail "--console-url printed: $url"
token=${BASH_REMATCH[1]}
echo "ok: --console-url prints a login URL"

console=http://127.0.0.1:$console_port
exchange() {
  curl -sS --max-time 30 -o "$work/session.json" -w '%{http_code}' -X POST \
    -H "Origin: $console" -H "X-Tovra-Login-Token: $token" "$console/api/session"
}
status=$(exchange)
[[ $status == 200 ]] || fail "the login token: $status $(cat "$work/session.json")"
session=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["session"])' "$work/session.json")
status=$(curl -sS --max-time 30 -o "$work/state.json" -w '%{http_code}' \
  -H "X-Tovra-Console: $session" "$console/api/state")
[[ $status == 200 ]] || fail "/api/state with the session: $status $(cat "$work/state.json")"
status=$(exchange)
[[ $status == 401 ]] || fail "the spent login token: $status"
echo "ok: the token opens a session once, and /api/state answers it"

# Ctrl+C (Wine turns SIGINT into the console's Ctrl+C event) is a clean stop that takes the file.
kill -INT "$agent_pid"
status=0
wait "$agent_pid" || status=$?
agent_pid=
[[ $status -eq 0 ]] || fail "tovra.exe ended with $status after Ctrl+C"
[[ ! -e $console_file ]] || fail "the console file outlives the agent"
echo "ok: a clean stop removes the console file"
