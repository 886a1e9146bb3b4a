#!/usr/bin/env bash
# steps.sh in a shell test: a failed step ends it saying which step, on which line and with
# what status, inside a function too; a failure the test checks or tolerates says nothing.
set -euo pipefail
. "$(dirname "$0")/steps.sh"
work=$(mktemp -d "${TEST_TMPDIR:-/tmp}/skv-steps-XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
check() { if ! eval "$1"; then echo "FAILED: $2" >&2; failed=1; fi; }

# name % the test's third line % its status % its last line on standard error, from steps.sh
cases=(
    "a failed cd % cd '$work/nowhere' % 1 % 'cd '$work/nowhere'' ended with status 1"
    "a failed assignment % x=\$(exit 4) % 4 % 'x=\$(exit 4)' ended with status 4"
    "a step of a function % f() { true; grep -q x /dev/null; echo after; }; f % 1 % 'grep -q x /dev/null' ended with status 1"
    "a missing program % skv-no-such-program % 127 % 'skv-no-such-program' ended with status 127"
    "a failure inside a substitution the step takes % for w in \$(false); do :; done % 0 %"
    "a failure checked or let pass % if ! false; then :; fi; false || true % 0 %"
    "a background job that failed, waited for % false & wait \$! || true % 0 %"
)
here=$(cd "$(dirname "$0")" && pwd)
for c in "${cases[@]}"; do
    IFS=% read -r name line status_wanted said_wanted <<<"$c"
    read -r name <<<"$name"
    printf 'set -euo pipefail\n. "%s/steps.sh"\n%s\n' "$here" "${line# }" >"$work/test.sh"
    status=0
    bash "$work/test.sh" >"$work/out" 2>"$work/err" || status=$?
    said=$(grep '^FAILED: ' "$work/err" || true)
    wanted=${said_wanted:+FAILED: $work/test.sh, line 3: ${said_wanted# }}
    check '[ $status -eq $status_wanted ]' "$name: status $status, not $status_wanted"
    check '[ "$said" = "$wanted" ]' "$name: said '$said', not '$wanted'"
    check '! grep -q after "$work/out"' "$name: went on after the failed step"
done
exit $failed
