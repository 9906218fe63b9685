#!/usr/bin/env bash
# The MSI under Wine, in a fresh prefix of its own (removed after): a lower version installs
# silently, the real one replaces it, the installed tovra.exe serves, and removal leaves nothing
# but the user's settings and start-at-login value.
#   msi_test.sh <tovra-X.Y.Z-x64.msi> <tovra.wxs> <build tree with tovra.exe and tovra.ico>
set -euo pipefail
msi=$(realpath "$1")
wxs=$(realpath "$2")
tree=$(realpath "$3")
for tool in wine wixl; do
  command -v $tool >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
agent_pid=
cleanup() {
  [[ -n $agent_pid ]] && kill "$agent_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

program="$WINEPREFIX/drive_c/Program Files/Tovra"
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The uninstall entries' names and values that name Tovra.
entries() { wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | grep -E 'DisplayName|DisplayVersion|Publisher' | grep -A2 -B0 'DisplayName.*Tovra' || true; }
shortcut() { find "$WINEPREFIX/drive_c" -name 'Tovra.lnk' 2>/dev/null | head -n1; }

# A lower version of the same product, whose tovra.exe differs from the real one by a few bytes
# after its image.
mkdir -p "$work/old"
cp "$tree/tovra.exe" "$work/old/tovra.exe"
printf 'older build' >>"$work/old/tovra.exe"
cp "$tree/tovra.ico" "$work/old/"
(cd "$work/old" && wixl -a x64 -D Version=0.9.0 -D BinaryDir=. -D IconFile=tovra.ico \
  -o "$work/tovra-0.9.0-x64.msi" "$wxs" 2>/dev/null)

wine msiexec /i "$work/tovra-0.9.0-x64.msi" /qn || fail "the older MSI did not install"
cmp -s "$program/tovra.exe" "$work/old/tovra.exe" || fail "the older tovra.exe is not installed"
echo "ok: version 0.9.0 installed silently"

wine msiexec /i "$msi" /qn || fail "the MSI did not install"
cmp -s "$program/tovra.exe" "$tree/tovra.exe" || fail "the upgrade did not replace tovra.exe"
listed=$(entries)
grep -q 'DisplayVersion.*1\.0\.0' <<<"$listed" || fail "no uninstall entry of 1.0.0: $listed"
grep -q 'Publisher.*Tovra' <<<"$listed" || fail "the uninstall entry has no publisher: $listed"
[[ $(grep -c DisplayName <<<"$listed") == 1 ]] || fail "more than one uninstall entry: $listed"
link=$(shortcut)
[[ $link == *"Start Menu/Programs/Tovra.lnk" ]] || fail "no Start menu entry ($link)"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tovra >/dev/null 2>&1 &&
  fail "the MSI wrote a Run value"
wine reg query 'HKLM\System\CurrentControlSet\Services\Tovra' >/dev/null 2>&1 &&
  fail "the MSI installed a service"
echo "ok: 1.0.0 replaced 0.9.0: files, Start menu entry, one uninstall entry with version and publisher"

# The installed program serves.
wine "C:\\Program Files\\Tovra\\tovra.exe" --headless --port 0 >"$work/out" 2>"$work/err" &
agent_pid=$!
for _ in $(seq 1 600); do
  grep -q 'Tovra SaaS Engine running on port [0-9]' "$work/out" 2>/dev/null && break
  kill -0 "$agent_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'Tovra SaaS Engine running on port [0-9]' "$work/out" ||
  fail "the installed tovra.exe wrote no status line: $(cat "$work/out" "$work/err")"
kill "$agent_pid" 2>/dev/null || true
wait "$agent_pid" 2>/dev/null || true
agent_pid=
echo "ok: the installed tovra.exe writes its status line"

# The service's registration, in and out again.
exe='C:\Program Files\Tovra\tovra.exe'
services='HKLM\System\CurrentControlSet\Services\Tovra'
wine "$exe" --service install >/dev/null || fail "--service install"
registered=$(wine reg query "$services" 2>/dev/null | tr -d '\r')
grep ImagePath <<<"$registered" | grep -qF '"C:\Program Files\Tovra\tovra.exe" --headless' ||
  fail "the service's command line: $registered"
grep -qE 'Start +REG_DWORD +0x2' <<<"$registered" || fail "the service does not start automatically: $registered"
wine "$exe" --service uninstall >/dev/null || fail "--service uninstall"
wine reg query "$services" >/dev/null 2>&1 && fail "--service uninstall left the service"
echo "ok: --service install registers the automatic service, --service uninstall removes it"

# Start at login: the Run value, off and on again (the user's, which removal leaves).
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine "$exe" --autostart on >/dev/null || fail "--autostart on"
value=$(wine reg query "$run" /v Tovra 2>/dev/null | tr -d '\r')
grep -qF '"C:\Program Files\Tovra\tovra.exe" --background' <<<"$value" || fail "the Run value: $value"
wine "$exe" --autostart off >/dev/null || fail "--autostart off"
wine reg query "$run" /v Tovra >/dev/null 2>&1 && fail "--autostart off left the Run value"
wine "$exe" --autostart on >/dev/null || fail "--autostart on"
echo "ok: --autostart on|off writes and removes the Run value"

# The user's settings, then removal.
appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
settings=$(winepath -u "$appdata\\Tovra\\env" 2>/dev/null)
mkdir -p "$(dirname "$settings")"
echo 'TOVRA_ACCOUNT_HOST=accounts.example.com' >"$settings"

wine msiexec /x "$msi" /qn || fail "the MSI did not uninstall"
[[ ! -e $program ]] || fail "$program is left: $(ls -A "$program")"
[[ -z $(shortcut) ]] || fail "the Start menu entry is left"
[[ -z $(entries) ]] || fail "the uninstall entry is left"
[[ -f $settings ]] || fail "removal took the user's settings file"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tovra >/dev/null 2>&1 ||
  fail "removal took the user's Run value"
echo "ok: removal left only the user's settings file and Run value"
