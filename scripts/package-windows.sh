#!/usr/bin/env bash
# Set-up, the Windows build of the game and of the synthetic ROM set's tool, and the package a
# Windows user unzips: build/windows/skv-windows-x64.zip, one folder holding skv.exe,
# skv-mkromset.exe, SDL3.dll (everything else is linked in) and README.txt, the Windows user's README
# with Windows' line ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$(nproc)" --target skv skv-mkromset
build=build/windows
name=skv-windows-x64
stage=$build/package
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/$name"
# The debugging information stays in the build: a player's copy is a third of the size.
for program in port/skv.exe tests/fixtures/skv-mkromset.exe; do
    x86_64-w64-mingw32-strip --strip-debug -o "$stage/$name/$(basename "$program")" "$build/$program"
done
cp "$build/port/SDL3.dll" "$stage/$name/"
sed 's/$/\r/' README-windows.txt >"$stage/$name/README.txt"
bsdtar --format zip -cf "$build/$name.zip" -C "$stage" "$name"
rm -rf "$stage"
echo "package: $build/$name.zip"
