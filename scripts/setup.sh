#!/usr/bin/env bash
# Idempotent machine set-up for building and testing skv on Debian 12 (run as root).
# Installs the Debian packages the build needs; when no SDL3 is installed, builds SDL 3.2.10
# from Debian's next release's source package into a cache prefix; and, once, cross-builds
# the Windows program's libraries from Debian's sources into a prefix of their own.
set -euo pipefail

SDL_VERSION=3.2.10
CACHE_DIR=${SKV_CACHE_DIR:-/var/cache/skv}
SDL_PREFIX=${SKV_SDL_PREFIX:-$CACHE_DIR/sdl3-$SDL_VERSION}
WIN_PREFIX=${SKV_WIN64_PREFIX:-$CACHE_DIR/win64}
TOOLCHAIN=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/toolchain-mingw-w64.cmake
JOBS=$(nproc)

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libarchive-dev libarchive-tools libpng-dev libfreetype-dev zlib1g-dev fonts-lato
  glslang-tools spirv-tools mesa-vulkan-drivers libvulkan-dev vulkan-tools
  xvfb xauth x11-utils xdotool zenity
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libdrm-dev libgbm-dev libegl-dev libgl-dev libgles-dev libdbus-1-dev libudev-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libsamplerate0-dev libibus-1.0-dev
  mingw-w64 wine wine64 libz-mingw-w64-dev
)

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

have_sdl3() {
  [ -f "$SDL_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] && return 0
  pkg-config --exists sdl3 2>/dev/null && return 0
  return 1
}

# Debian's next release's source list, kept apart from the machine's own apt state and
# read once per run; the mirror is the one this machine already uses for Debian.
SRC_DIR="$CACHE_DIR/apt-src"
APT_OPTS=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$SRC_DIR/etc"
          -o "Dir::State::Lists=$SRC_DIR/lists" -o "APT::Sandbox::User=root")
sources_ready=0
source_list() {
  [ "$sources_ready" = 1 ] && return 0
  local mirror
  mirror=$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
    | grep -E '^(URIs:|deb )' | grep -v security | grep -i debian | head -n 1 \
    | sed -E 's/^URIs:[[:space:]]*//; s/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//; s/[[:space:]].*$//' || true)
  if [ -z "$mirror" ]; then
    echo "setup: no Debian mirror found in the apt sources" >&2
    exit 1
  fi
  mkdir -p "$SRC_DIR/lists" "$SRC_DIR/src" "$SRC_DIR/etc"
  cat > "$SRC_DIR/etc/next.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get "${APT_OPTS[@]}" update -qq
  sources_ready=1
}

# Unpacks source package PKG into $SRC_DIR/src/DIR: the newest revision of upstream version
# VERSION whose files the pool holds, else whatever version the list has; a revision can be
# listed before its Debian files reach the mirror, and then the upstream tarball that came
# with it is unpacked alone.
unpack_source() {
  local pkg=$1 version=$2 dir=$3 v orig
  [ -d "$SRC_DIR/src/$dir" ] && return 0
  source_list
  local listed pattern="^${version//./\\.}[-+~]"
  listed=$(apt-cache "${APT_OPTS[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -ruV)
  cd "$SRC_DIR/src"
  for v in $(grep -E "$pattern" <<<"$listed") $(grep -vE "$pattern" <<<"$listed"); do
    rm -rf "$dir"
    if apt-get "${APT_OPTS[@]}" source --download-only "$pkg=$v" \
      && dpkg-source --no-check -x "${pkg}_${v#*:}.dsc" "$dir"; then
      echo "setup: $pkg $v unpacked in $SRC_DIR/src/$dir"
      return 0
    fi
    echo "setup: $pkg $v could not be fetched whole, trying the next version" >&2
  done
  rm -rf "$dir"
  for orig in "${pkg}_${version}"*.orig.tar.{gz,xz,bz2}; do
    [ -f "$orig" ] || continue
    mkdir -p "$dir.part" && tar -xf "$orig" -C "$dir.part" --strip-components=1 && mv "$dir.part" "$dir"
    echo "setup: $pkg's upstream tarball $orig unpacked in $SRC_DIR/src/$dir"
    return 0
  done
  echo "setup: no version of $pkg could be fetched" >&2
  exit 1
}

build_linux_sdl3() {
  have_sdl3 && return 0
  unpack_source libsdl3 "$SDL_VERSION" "libsdl3-$SDL_VERSION"
  cd "$SRC_DIR/src"
  cmake -S "libsdl3-$SDL_VERSION" -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$SDL_PREFIX" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF -DSDL_SHARED=ON
  cmake --build build -j"$JOBS"
  cmake --install build
  echo "setup: SDL3 installed in $SDL_PREFIX"
}

# cross_build NAME SOURCE [CMAKE OPTION...]: configures, builds and installs one library for
# Windows into $WIN_PREFIX, once; the stamp says it is there. zlib is the static one, as
# the programs link it.
cross_build() {
  local name=$1 src=$2
  shift 2
  local build="$CACHE_DIR/win64-build/$name" start=$SECONDS
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DSKV_WIN64_PREFIX="$WIN_PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WIN_PREFIX" \
    -DCMAKE_PREFIX_PATH="$WIN_PREFIX" -DZLIB_USE_STATIC_LIBS=ON "$@"
  cmake --build "$build" -j"$JOBS"
  cmake --install "$build"
  touch "$WIN_PREFIX/.stamps/$name"
  echo "setup: $name installed in $WIN_PREFIX ($((SECONDS - start)) s)"
}

win_built() { [ -f "$WIN_PREFIX/.stamps/$1" ]; }

win_googletest() {
  win_built googletest && return 0
  cross_build googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# Debian's source leaves out the Direct3D shaders; SDL_GPU runs on Vulkan instead.
win_sdl3() {
  win_built "sdl3-$SDL_VERSION" && return 0
  unpack_source libsdl3 "$SDL_VERSION" "libsdl3-$SDL_VERSION"
  cross_build "sdl3-$SDL_VERSION" "$SRC_DIR/src/libsdl3-$SDL_VERSION" -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF
}

win_xz() {
  win_built xz-5.8.1 && return 0
  unpack_source xz-utils 5.8.1 xz-utils-5.8.1
  cross_build xz-5.8.1 "$SRC_DIR/src/xz-utils-5.8.1" -DBUILD_SHARED_LIBS=OFF -DXZ_NLS=OFF \
    -DXZ_TOOL_XZ=OFF -DXZ_TOOL_XZDEC=OFF -DXZ_TOOL_LZMADEC=OFF -DXZ_TOOL_LZMAINFO=OFF \
    -DXZ_TOOL_SCRIPTS=OFF -DXZ_DOXYGEN=OFF -DBUILD_TESTING=OFF
}

# zip and 7z read with zlib and liblzma; nothing else outside Windows itself.
win_libarchive() {
  win_built libarchive-3.7.4 && return 0
  unpack_source libarchive 3.7.4 libarchive-3.7.4
  cross_build libarchive-3.7.4 "$SRC_DIR/src/libarchive-3.7.4" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_ZLIB=ON -DENABLE_LZMA=ON -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_ICONV=OFF \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
    -DENABLE_UNZIP=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF
}

win_libpng() {
  win_built libpng-1.6.48 && return 0
  unpack_source libpng1.6 1.6.48 libpng1.6-1.6.48
  cross_build libpng-1.6.48 "$SRC_DIR/src/libpng1.6-1.6.48" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_TOOLS=OFF -DPNG_FRAMEWORK=OFF
}

# FreeType's gzip module keeps to its own inflate code.
win_freetype() {
  win_built freetype-2.13.3 && return 0
  unpack_source freetype 2.13.3 freetype-2.13.3
  cross_build freetype-2.13.3 "$SRC_DIR/src/freetype-2.13.3" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_ZLIB=ON
}

win_benchmark() {
  win_built benchmark-1.9.1 && return 0
  unpack_source benchmark 1.9.1 benchmark-1.9.1
  cross_build benchmark-1.9.1 "$SRC_DIR/src/benchmark-1.9.1" -DGIT_VERSION=1.9.1 -DBUILD_SHARED_LIBS=OFF \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
}

# Each library lands in the prefix as soon as it is built: the tests' and the program's
# builds can start on the first ones.
build_windows_libraries() {
  mkdir -p "$WIN_PREFIX/.stamps"
  win_googletest
  win_sdl3
  win_xz
  win_libarchive
  win_libpng
  win_freetype
  win_benchmark
}

install_packages
build_linux_sdl3
build_windows_libraries
