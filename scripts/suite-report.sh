#!/usr/bin/env bash
# What scripts/test.sh says of a suite that ctest ran, read from the suite's own logs.
#
# suite-report.sh second-starts LOG: the programs that were started once more (the list
# scripts/wine-run.sh and the tests' runner keep), and a failure when any first start did not end
# as Wine's failed start does: Wine's own words for it (scripts/wine-failed-starts.txt) from
# wine-run.sh, error 1359 (ERROR_INTERNAL_ERROR) from the runner's CreateProcessW.
set -euo pipefail

# count LINES: how many lines there are.
count()
{
    grep -c . <<<"$1" || true
}

# Wine's words for its failed starts, as patterns of them in a line of the list: "#" a number.
wine_failed_starts()
{
    grep -v '^#\|^$' "$(dirname "$0")/wine-failed-starts.txt" | sed 's/[][\.*^$()+?{}|/]/\\&/g; s/#/[0-9]+/g'
}

second_starts()
{
    local listed why others
    listed=$(cat "$1" 2>/dev/null || true)
    echo "test: programs that Wine ended as they started, started once more: $(count "$listed")"
    [ -z "$listed" ] || echo "$listed"
    why="not started, error 1359|Wine failed the start: ($(wine_failed_starts | paste -sd '|'))"
    others=$(grep -Evx "[0-9-]+ [0-9:]+ .*: ($why); started once more" <<<"$listed" || true)
    [ -n "$others" ] || return 0
    echo "test: started once more, though their first start did not end as Wine's failed start does:"
    echo "$others"
    return 1
}

case "${1:-} $#" in
    "second-starts 2") second_starts "$2" ;;
    *)
        echo "usage: suite-report.sh second-starts LOG" >&2
        exit 2
        ;;
esac
