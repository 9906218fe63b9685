#!/usr/bin/env bash
# The Debian package as a user and an administrator meet it, on this machine:
#   package_test.sh BUILD_DIR
# Packs BUILD_DIR with cpack (the binaries the other tests ran, no second build), checks it with
# lintian, installs it with apt-get, runs the installed agent, checks the menu entry, start at
# login and the systemd user unit, runs the unit's start command with a settings file, removes
# the package and looks for anything of ours left outside the (temporary) home.
#
# It changes the machine only while it runs: when a tovra package is already installed it leaves
# that one alone and skips; packages that apt-get adds for ours are removed again with it.
set -euo pipefail

build=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
  sudo=(sudo -n)
fi
state=$(dpkg-query -W -f='${Status}' tovra 2>/dev/null || true)
[[ -z $state || $state == *not-installed ]] ||
  skip "a tovra package is on this machine already ($state); it is left as it is"
for tool in cpack lintian desktop-file-validate systemd-analyze curl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tovra-package.XXXXXX")
# apt reads the package as its own unprivileged user.
chmod 755 "$work"
home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
installed=
pids=()

# Our files anywhere outside home folders, and the installed packages.
ours() {
  find /usr /etc /opt /var/lib /var/cache /var/log -name 'tovra*' -not -path '/var/lib/dpkg/*' \
    2>/dev/null | sort
}
packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
apt() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  if [[ -n $installed ]]; then
    apt purge tovra >/dev/null 2>&1 || true
    mapfile -t added < <(comm -13 "$work/packages.before" <(packages))
    [[ ${#added[@]} -eq 0 ]] || apt purge "${added[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a command in the background with its output in $work/$name.out and .err and waits for
# the status line; sets `port` to the port it names.
start_agent() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  local pid=$! line
  for _ in $(seq 100); do
    line=$(head -n1 "$work/$name.out")
    [[ -n $line ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ $line =~ ^Tovra\ SaaS\ Engine\ running\ on\ port\ ([0-9]+)$ ]] ||
    fail "$name: no status line; standard output: '$line'; standard error: $(cat "$work/$name.err")"
  port=${BASH_REMATCH[1]}
}

# Ends a started agent with SIGTERM and expects exit status 0.
stop_agent() {
  local pid=${pids[-1]} status=0
  kill -TERM "$pid"
  wait "$pid" || status=$?
  unset 'pids[-1]'
  [[ $status -eq 0 ]] || fail "$1 ended with status $status on SIGTERM"
}

step "pack $build"
cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/pkg/tovra_*_amd64.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no tovra_<version>_amd64.deb"
deb=${debs[0]}
echo "${deb##*/}"
[[ $(dpkg-deb -f "$deb" Depends) == *cups-client* ]] || fail "the package does not depend on cups-client"

step "lintian"
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[[ $status -eq 0 ]] || fail "lintian reports errors"

step "install"
ours >"$work/ours.before"
packages >"$work/packages.before"
installed=yes
apt install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
[[ $(command -v tovra) == /usr/bin/tovra ]] || fail "tovra is not /usr/bin/tovra"
[[ -x /usr/bin/tovra-dev-account ]] || fail "tovra-dev-account is not installed"
for doc in README.md api.md api-keys.md printing.md openapi.yaml copyright changelog.gz; do
  [[ -f /usr/share/doc/tovra/$doc ]] || fail "/usr/share/doc/tovra/$doc is missing"
done
dpkg -L tovra | sort >"$work/files"
# Nothing but the package's own files: no unit enabled, no autostart entry for every user.
comm -13 "$work/files" <(ours) >"$work/extra"
[[ ! -s $work/extra ]] || fail "the installation made more than its files: $(cat "$work/extra")"

step "installed tovra --headless --port 0"
start_agent headless env -u TOVRA_APP_KEY -u TOVRA_ACCOUNT_HOST HOME="$home" tovra --headless --port 0
echo "listens on port $port"
stop_agent "tovra --headless"

step "menu entry and start at login"
desktop-file-validate /usr/share/applications/tovra.desktop || fail "the menu entry is not valid"
grep -qx 'Icon=tovra' /usr/share/applications/tovra.desktop || fail "the menu entry has no icon"
[[ -s /usr/share/icons/hicolor/scalable/apps/tovra.svg ]] || fail "the icon is missing"
entry=$home/.config/autostart/tovra.desktop
env -u XDG_CONFIG_HOME HOME="$home" tovra --autostart on
desktop-file-validate "$entry" || fail "the autostart entry is not valid"
grep -qx 'Exec=/usr/bin/tovra' "$entry" || fail "the autostart entry does not start /usr/bin/tovra"
env -u XDG_CONFIG_HOME HOME="$home" tovra --autostart off
[[ ! -e $entry ]] || fail "--autostart off left $entry"

step "systemd user unit"
unit=/usr/lib/systemd/user/tovra.service
XDG_RUNTIME_DIR=$work/run HOME=$home systemd-analyze --user verify "$unit" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "systemd-analyze verify failed"; }
# A warning (an unknown key, a bad path) still exits 0, so any remark fails the check.
[[ ! -s $work/verify.log ]] || { cat "$work/verify.log"; fail "systemd-analyze verify has remarks"; }
grep -qx 'EnvironmentFile=%h/.config/tovra/env' "$unit" || fail "the unit does not read ~/.config/tovra/env"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == /usr/bin/tovra\ * && $exec_start == *--headless* ]] ||
  fail "the unit's ExecStart does not run tovra --headless: $exec_start"
# Settings reach the agent through its environment only, never through its command line.
[[ $exec_start != *'$'* && $exec_start != *TOVRA_* ]] || fail "ExecStart names settings: $exec_start"

step "the unit's start command with a settings file"
app_key=$(tovra-dev-account new-app-key)
token=$(tovra-dev-account new-token)
tovra-dev-account serve --ca-file "$work/ca.pem" --token "$token" >"$work/account.port" 2>"$work/account.err" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/account.port ]] && break; sleep 0.1; done
account_port=$(head -n1 "$work/account.port")
[[ -n $account_port ]] || fail "tovra-dev-account did not start: $(cat "$work/account.err")"
api_key=$(TOVRA_APP_KEY=$app_key tovra-dev-account issue-key --token "$token")
mkdir -p "$home/.config/tovra"
(
  umask 077
  printf 'TOVRA_APP_KEY=%s\nTOVRA_ACCOUNT_HOST=localhost:%s\nTOVRA_ACCOUNT_CA_FILE=%s\n' \
    "$app_key" "$account_port" "$work/ca.pem" >"$home/.config/tovra/env"
)
# The settings file holds plain NAME=value lines, which the shell reads as systemd does. --port 0
# keeps the start off a port that something else on this machine may hold.
envfile=$(sed -n 's/^EnvironmentFile=//p' "$unit")
envfile=${envfile//%h/$home}
read -ra command <<<"$exec_start"
start_agent unit env -u TOVRA_APP_KEY -u TOVRA_ACCOUNT_HOST -u TOVRA_ACCOUNT_CA_FILE HOME="$home" \
  bash -c 'set -a; . "$1"; set +a; shift; exec "$@"' - "$envfile" "${command[@]}" --port 0
answer=$(curl -s -w ' %{http_code}' -H "x-api-key: $api_key" "http://127.0.0.1:$port/status")
[[ $answer == '{"status":"active",'*' 200' ]] || fail "a key checked with the file's settings: $answer"
! grep -q WARNING "$work/unit.err" || fail "the start command missed a setting: $(cat "$work/unit.err")"
stop_agent "the unit's start command"

step "remove"
apt purge tovra >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
installed=
mapfile -t added < <(comm -13 "$work/packages.before" <(packages))
if [[ ${#added[@]} -gt 0 ]]; then
  echo "removing what the installation added: ${added[*]}"
  apt purge "${added[@]}" >/dev/null
fi
state=$(dpkg-query -W -f='${Status}' tovra 2>/dev/null || true)
[[ -z $state || $state == *not-installed ]] || fail "tovra is still known to dpkg: $state"
while read -r file; do
  [[ -d $file || ! -e $file ]] || fail "$file is still there"
done <"$work/files"
diff "$work/ours.before" <(ours) || fail "files of ours are left outside the home"
echo "PASS"
