#!/usr/bin/env bash
# Retakes the web console's pictures against a CUPS scheduler of its own, so that they show the
# three queues the script makes and no other (needs root, as the private scheduler does):
#   tests/web/web_console_screenshots.sh build/tovra docs/screenshots
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/private_cupsd.sh"
work=$(mktemp -d /tmp/tovra-web-shots-cups-XXXXXX)
trap 'stop_private_cupsd; rm -rf "$work"' EXIT
start_private_cupsd "$work" "$work/cups.sock"
node "$here/web_console_screenshots.mjs" "$@"
