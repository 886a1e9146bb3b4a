#!/usr/bin/env bash
# Idempotent machine set-up for building and testing skv on Debian 12 (run as root).
# Installs the Debian packages the build needs and, when no SDL3 is installed, builds
# SDL 3.2.10 from Debian's next release's source package into a cache prefix.
set -euo pipefail

SDL_VERSION=3.2.10
CACHE_DIR=${SKV_CACHE_DIR:-/var/cache/skv}
SDL_PREFIX=${SKV_SDL_PREFIX:-$CACHE_DIR/sdl3-$SDL_VERSION}

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libarchive-dev libarchive-tools libpng-dev libfreetype-dev zlib1g-dev fonts-lato
  glslang-tools spirv-tools mesa-vulkan-drivers libvulkan-dev vulkan-tools
  xvfb xauth x11-utils xdotool
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libdrm-dev libgbm-dev libegl-dev libgl-dev libgles-dev libdbus-1-dev libudev-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libsamplerate0-dev libibus-1.0-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

have_sdl3() {
  [ -f "$SDL_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] && return 0
  pkg-config --exists sdl3 2>/dev/null && return 0
  return 1
}
if have_sdl3; then
  exit 0
fi

# The mirror is the one this machine already uses for Debian; no host name is kept here.
mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
  | grep -E '^(URIs:|deb )' | grep -v security | grep -i debian | head -n 1 \
  | sed -E 's/^URIs:[[:space:]]*//; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//; s/[[:space:]].*$//' || true)
if [ -z "$mirror" ]; then
  echo "setup: no Debian mirror found in the apt sources" >&2
  exit 1
fi

work="$CACHE_DIR/apt-src"
mkdir -p "$work/lists" "$work/src" "$work/etc"
cat > "$work/etc/next.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/etc"
          -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update -qq
cd "$work/src"
if [ ! -d "libsdl3-$SDL_VERSION" ]; then
  apt-get "${apt_opts[@]}" source --download-only "libsdl3=$SDL_VERSION+ds-1" 2>/dev/null \
    || apt-get "${apt_opts[@]}" source --download-only libsdl3
  dpkg-source --no-check -x libsdl3_*.dsc "libsdl3-$SDL_VERSION"
fi
cmake -S "libsdl3-$SDL_VERSION" -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$SDL_PREFIX" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON
cmake --build build -j"$(nproc)"
cmake --install build
echo "setup: SDL3 installed in $SDL_PREFIX"
