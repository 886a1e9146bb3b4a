#!/usr/bin/env bash
# wine_client.sh SCRIPT.py: a Python client of the control server, run by the host's python3
# against the Windows build's skv.exe under Wine, on a synthetic set made by its skv-mkromset.exe.
set -euo pipefail
. "$(dirname "$0")/../support/steps.sh"
script=$1
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-wine-client-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$SKV_WINE_RUN" "$SKV_BINARY_DIR/tests/fixtures/skv-mkromset.exe" "$work/set" >/dev/null
# The script starts one program with the set and sends it signals: exec keeps it one process.
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$SKV_WINE_RUN" "$SKV_BINARY_DIR/port/skv.exe" >"$work/skv"
chmod +x "$work/skv"
PYTHONDONTWRITEBYTECODE=1 python3 "$script" "$work/skv" "$work/set" "$work"
