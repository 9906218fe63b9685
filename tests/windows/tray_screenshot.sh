#!/usr/bin/env bash
# Retakes the picture of tovra.exe's notification-area icon with its menu and "Printers" submenu
# open, under Wine's virtual desktop on a virtual X server (needs root, as the private scheduler
# does, and the MinGW compiler of scripts/build-windows):
#   tests/windows/tray_screenshot.sh build-windows/tovra.exe docs/screenshots/windows-tray.png
# The printers are three queues of a CUPS scheduler of the run's own, one of them the default;
# the machine's scheduler, its queues and the users' lpoptions files are not touched. Wine runs in
# a prefix of its own (a copy of WINEPREFIX when that is set, a fresh one otherwise), removed
# after.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 TOVRA_EXE OUTPUT_PNG" >&2; exit 2; }
width=800 height=600
# The rest runs on a virtual X server of its own, as large as Wine's desktop.
if [[ -z ${TOVRA_TRAY_SHOT_ON_DISPLAY:-} ]]; then
  exec env TOVRA_TRAY_SHOT_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
    bash "$0" "$(realpath "$1")" "$(realpath -m "$2")"
fi
exe=$1 output=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/private_cupsd.sh"
for tool in wine wineserver x86_64-w64-mingw32-gcc xdotool import convert; do
  command -v $tool >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tovra-tray-shot-XXXXXX)
source_prefix=${WINEPREFIX:-}
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No Mono or Gecko installer, and no menu entries of the prefix in the user's desktop menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
agent_pid=
cleanup() {
  if [[ -n $agent_pid ]]; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  # The wineserver of this run's prefix and the programs in it; no other prefix's.
  if [[ -d $WINEPREFIX ]]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  stop_private_cupsd
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- printers ----------------------------------------------------------------------------------
start_private_cupsd "$work/cups" "$work/cups/cups.sock"
mkdir -p "$work/out"
queue() {
  lpadmin -p "$1" -E -v "file://$work/out/$1.prn" -m "$2" 2>/dev/null ||
    fail "cannot make the queue $1"
}
queue Shipping_Labels drv:///sample.drv/zebra.ppd
queue Office_Laser drv:///sample.drv/laserjet.ppd
queue Warehouse_Zebra drv:///sample.drv/zebra.ppd
lpadmin -d Shipping_Labels
# Wine's spooler takes CUPS's default, which a Default line in an lpoptions file would override:
# LPDEST comes before both, so the users' files can stay as they are.
export LPDEST=Shipping_Labels

# --- Wine --------------------------------------------------------------------------------------
if [[ -n $source_prefix ]]; then
  cp -a "$source_prefix" "$WINEPREFIX"
else
  wineboot -i >"$work/wineboot.log" 2>&1 ||
    fail "wineboot could not make a prefix: $(cat "$work/wineboot.log")"
fi
# Every program of the prefix on one virtual desktop with its taskbar, so that the helper below
# finds the icon's window.
cat >"$work/desktop.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="shot"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"shot"="${width}x${height}"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops\\shot]
"EnableShell"=dword:00000001
REG
wine regedit /S "$(winepath -w "$work/desktop.reg")" || fail "regedit"
wineserver -w

# Opens the icon's menu with the mouse pointer at X Y: the message a right click on the icon
# sends, where the menu is placed at the pointer. A click by xdotool would do, but Wine lays a
# menu that does not fit below the pointer over the taskbar, and over the icon with it.
cat >"$work/open_menu.c" <<'C'
#include <stdlib.h>
#include <windows.h>
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  for (int i = 0; i < 100; ++i, Sleep(100)) {
    HWND tray = FindWindowW(L"TovraTrayWindow", NULL);
    if (!tray) continue;
    SetCursorPos(atoi(argv[1]), atoi(argv[2]));
    return PostMessageW(tray, WM_APP + 1, 1, WM_RBUTTONUP) ? 0 : 1;
  }
  return 1;
}
C
x86_64-w64-mingw32-gcc -O1 -o "$work/open_menu.exe" "$work/open_menu.c" || fail "open_menu.c"
open_menu() { wine "$work/open_menu.exe" "$1" "$2" || fail "no icon window to open the menu of"; }

shot() { import -window root "$1"; }
# The box of what differs between two pictures, as WxH+X+Y.
changed_box() {
  convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info:
}
box_field() { # box, field (w, h, x or y)
  [[ $1 =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "not a box: $1"
  case $2 in w) echo "${BASH_REMATCH[1]}" ;; h) echo "${BASH_REMATCH[2]}" ;;
    x) echo "${BASH_REMATCH[3]}" ;; y) echo "${BASH_REMATCH[4]}" ;; esac
}

TOVRA_CONSOLE_PORT=0 wine "$exe" --port 0 >"$work/agent.out" 2>"$work/agent.err" &
agent_pid=$!
for _ in $(seq 300); do
  grep -q 'running on port [0-9]' "$work/agent.out" 2>/dev/null && break
  kill -0 "$agent_pid" 2>/dev/null ||
    fail "tovra.exe ended: $(cat "$work/agent.out" "$work/agent.err")"
  sleep 0.1
done
grep -q 'running on port [0-9]' "$work/agent.out" ||
  fail "the service did not start: $(cat "$work/agent.out" "$work/agent.err")"

# The icon sits at the right end of the taskbar (20 pixels high), in the bottom right corner: what
# is not of the taskbar's colour there. Once it shows, the menu names the printers.
taskbar_top=$((height - 20))
icon=
for _ in $(seq 100); do
  shot "$work/desktop.png"
  bar=$(convert "$work/desktop.png" -format "%[pixel:p{$((width - 1)),$((height - 1))}]" info:)
  icon=$(convert "$work/desktop.png" -crop "48x16+$((width - 48))+$((taskbar_top + 2))" +repage \
    -bordercolor "$bar" -border 1 -format '%@' info: 2>/dev/null || true)
  [[ $icon =~ ^([0-9]+)x ]] && ((BASH_REMATCH[1] > 8 && BASH_REMATCH[1] < 40)) && break
  icon=
  sleep 0.2
done
[[ -n $icon ]] || fail "no icon in the taskbar's corner"
icon_x=$((width - 48 - 1 + $(box_field "$icon" x) + $(box_field "$icon" w) / 2))
sleep 1

# Opened once at the top, the menu gives its height; opened again, it ends a little above the
# taskbar, over the icon as a user's right click there shows it.
open_menu "$icon_x" 0
sleep 1
shot "$work/measure.png"
menu=$(changed_box "$work/desktop.png" "$work/measure.png")
[[ $menu != 0x0+* ]] || fail "no menu opened"
xdotool key Escape
sleep 0.5
open_menu "$icon_x" $((taskbar_top - 6 - $(box_field "$menu" h)))
sleep 1
shot "$work/menu.png"

# Three steps down reach "Printers" (the status line, "Open console", "Printers"; separators are
# skipped), which gives its row; the mouse then comes onto that row from the one above, as a
# user's does, and opens the submenu without choosing in it.
xdotool key Down Down Down
sleep 0.5
shot "$work/selected.png"
row=$(changed_box "$work/menu.png" "$work/selected.png")
row_x=$(($(box_field "$row" x) + $(box_field "$row" w) / 2))
row_y=$(($(box_field "$row" y) + $(box_field "$row" h) / 2))
xdotool key Up
sleep 0.3
xdotool mousemove "$row_x" $((row_y - $(box_field "$row" h))) sleep 0.3 mousemove "$row_x" "$row_y"
sleep 1
shot "$work/open.png"
xdotool key Escape Escape

# The menus, and the taskbar's corner with the icon below them, with a margin of the desktop to
# their left and above them.
open=$(changed_box "$work/desktop.png" "$work/open.png")
margin=16
left=$(($(box_field "$open" x) - margin))
top=$(($(box_field "$open" y) - margin))
((left < 0)) && left=0
((top < 0)) && top=0
mkdir -p "$(dirname "$output")"
convert "$work/open.png" -crop "$((width - left))x$((height - top))+$left+$top" +repage -strip \
  -define png:exclude-chunks=date,time "$output"
echo "wrote $output ($((width - left))x$((height - top)))"
