#!/usr/bin/env bash
# Set-up, build, then run the game: scripts/run.sh [ROMSET] [--check-rom]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset normal >/dev/null
cmake --build --preset normal -j"$(nproc)" --target skv
exec build/normal/port/skv "$@"
