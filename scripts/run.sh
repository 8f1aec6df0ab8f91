#!/usr/bin/env bash
# Sets everything up and starts Kelvoran on the bundled sample board (maps in build/maps).
# Without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/kelvoran samples/harbour.zol "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x900x24" build/kelvoran samples/harbour.zol "$@"
