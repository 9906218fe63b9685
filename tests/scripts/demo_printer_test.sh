#!/usr/bin/env bash
# scripts/demo-printer against a CUPS scheduler of its own (a private cupsd on a socket in a
# temporary folder), so that the machine's scheduler and its queues are never touched:
#   demo_printer_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$(realpath "$1")
. "$(dirname "$0")/private_cupsd.sh"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || skip "a scheduler of its own and the root case need root"
command -v cupsd >/dev/null || fail "cupsd is missing (scripts/setup installs cups)"
[[ -f /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd ]] ||
  skip "printer-driver-cups-pdf is not installed, and this test does not install packages"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovra-demo-printer.XXXXXX")
chmod 755 "$work"
# A copy the unprivileged user can run even when the checkout sits in a private home folder.
script=$work/demo-printer
install -m 755 "$source_dir/scripts/demo-printer" "$script"
cleanup() {
  stop_private_cupsd
  rm -rf "$work"
}
trap cleanup EXIT
start_private_cupsd "$work" "$work/cups.sock" || fail "no private scheduler"

queues() { lpstat -v 2>/dev/null | sort || true; }

# Runs the script (as `user` when given); checks its exit status and its whole output.
check() {
  local label=$1 expected=$2 output status=0
  shift 2
  output=$("$@" "$script" 2>&1) || status=$?
  [[ $status -eq 0 ]] || fail "$label: exit status $status; output: $output"
  [[ $output == "$expected" ]] || fail "$label: output '$output', expected '$expected'"
  echo "ok: $label"
}

check "no printer, not root" \
  'run: the CUPS scheduler has no printer; as root, add one that writes PDF files into ~/PDF: lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd' \
  runuser -u nobody --
[[ -z $(queues) ]] || fail "the non-root case added a queue: $(queues)"

check "no printer, root" \
  'run: the CUPS scheduler has no printer; adding "PDF" (printer-driver-cups-pdf), which writes PDF files into ~/PDF'
[[ $(queues) == 'device for PDF: cups-pdf:/' ]] || fail "after the root case: $(queues)"

check "a PDF printer already" ''
[[ $(queues) == 'device for PDF: cups-pdf:/' ]] || fail "the second run changed the queues: $(queues)"

lpadmin -x PDF
lpadmin -p Other -E -v file:///dev/null -m drv:///sample.drv/zebra.ppd 2>/dev/null
check "another printer, root" ''
[[ $(queues) == 'device for Other: ///dev/null' ]] || fail "a machine with a printer was changed: $(queues)"

stop_private_cupsd
check "no scheduler" ''
echo PASS
