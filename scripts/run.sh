#!/usr/bin/env bash
# Installs what the program needs, builds only the program and the sample maps, then:
# - with a display, starts Kelvoran on the user's own copy of the sample board;
# - without one, renders that board to a JPEG picture, prints where it is, and returns.
# The copy lives in $XDG_DATA_HOME/kelvoran/boards (~/.local/share/kelvoran/boards); it is made
# once and never overwritten, so boards saved there are kept. Files named on the command line are
# opened instead of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh program

data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
boards="$data_home/kelvoran/boards"
board="$boards/harbour.zol"
mkdir -p "$boards"
[ -e "$board" ] || cp samples/harbour.zol "$board"
program="$PWD/build/kelvoran"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  if [ $# -gt 0 ]; then
    exec "$program" "$@"
  fi
  exec "$program" "$board"
fi

picture="$PWD/build/harbour.jpg"
if ! "$program" --export "$picture" "$board"; then
  echo "Kelvoran could not render $board" >&2
  exit 1
fi
echo "No display here, so the board was rendered instead: $picture"
echo "On a desktop, 'bash scripts/run.sh' opens the board in the window (or: $program \"$board\")."
