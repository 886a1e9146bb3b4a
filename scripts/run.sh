#!/usr/bin/env bash
# Set-up, build the game and the synthetic ROM set's tool, then run the game:
# scripts/run.sh [ROMSET] [--check-rom]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset normal >/dev/null
cmake --build --preset normal -j"$(nproc)" --target skv skv-mkromset
exec build/normal/port/skv "$@"
