#!/usr/bin/env bash
# Installs what Kelvoran needs on a Debian machine (apt-get, as root or through sudo), then builds
# it into build/ (the program at build/kelvoran, the sample maps in build/maps), or into
# $KELVORAN_BUILD_DIR when that is set.
#   bash scripts/setup.sh            everything: the program, its tests and benchmarks
#   bash scripts/setup.sh program    the program with what installing it takes (sample maps, icon,
#                                    manual page), so cmake --install and cpack work afterwards
# Compiled objects are shared between clones of the repository wherever they lie: the build runs
# ccache with the clone as its base folder and without the folder in the key (CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KELVORAN_BUILD_DIR:-build}"
what="${1:-all}"

program_packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev
  libgif-dev
  fonts-liberation fonts-dejavu-core
  qt6-declarative-dev qt6-websockets-dev
  esbuild node-typescript node-yjs node-y-protocols node-lib0 node-y-websocket
)
test_packages=(
  libjpeg-turbo-progs
  googletest libgtest-dev libbenchmark-dev
  desktop-file-utils shared-mime-info libglib2.0-bin python3-gi
  lintian
  xvfb xauth
  nodejs node-ws
  poppler-utils
)
case "$what" in
  program) packages=("${program_packages[@]}") ;;
  all) packages=("${program_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [program|all]" >&2; exit 2 ;;
esac
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$what" = program ]; then
  # A first configuration leaves the tests and benchmarks out; a build folder that has them keeps
  # them, so a later test run still finds every test.
  options=()
  [ -f "$build/CMakeCache.txt" ] || options=(-DKELVORAN_TESTS=OFF -DKELVORAN_BENCH=OFF)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
  cmake --build "$build" -j"$(nproc)" --target installable
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORAN_TESTS=ON \
    -DKELVORAN_BENCH=ON
  cmake --build "$build" -j"$(nproc)"
fi
