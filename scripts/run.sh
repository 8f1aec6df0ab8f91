#!/usr/bin/env bash
# Installs what the program needs, builds it (scripts/setup.sh program), then:
# - with a display, starts Kelvoran on the user's own copy of the sample board;
# - without one, renders that board to a JPEG picture in the build folder, prints where it is,
#   and returns.
# The copy lives in $XDG_DATA_HOME/kelvoran/boards (~/.local/share/kelvoran/boards); it is made
# once and never overwritten, so boards saved there are kept. Files named on the command line are
# opened, or rendered, instead of it; a file that does not exist is an error.
set -euo pipefail
# Names on the command line are relative to where the script was started.
files=()
for file in "$@"; do
  [[ "$file" == /* ]] || file="$PWD/$file"
  files+=("$file")
done
cd "$(dirname "$0")/.."
bash scripts/setup.sh program
build="${KELVORAN_BUILD_DIR:-build}"
build="$(cd "$build" && pwd)"
program="$build/kelvoran"

for file in "${files[@]}"; do
  if [ ! -f "$file" ]; then
    echo "run.sh: no such board: $file" >&2
    exit 1
  fi
done
if [ ${#files[@]} -eq 0 ]; then
  data_home="${XDG_DATA_HOME:-}"
  [[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
  boards="$data_home/kelvoran/boards"
  files=("$boards/harbour.zol")
  mkdir -p "$boards"
  [ -e "${files[0]}" ] || cp samples/harbour.zol "${files[0]}"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "${files[@]}"
fi

for file in "${files[@]}"; do
  name="${file##*/}"
  picture="$build/${name%.*}.jpg"
  if ! "$program" --export "$picture" -- "$file"; then
    echo "run.sh: Kelvoran could not render $file" >&2
    exit 1
  fi
  echo "No display here, so the board was rendered instead: $picture"
done
echo "On a desktop, 'bash scripts/run.sh' opens the board in the window (or: $program \"${files[0]}\")."
