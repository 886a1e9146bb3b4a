# Sourced by the shell tests after `set -euo pipefail`: a step outside their checks that fails
# ends the test, and says first which step it was and its status, so that a test never ends as
# failed without a word. Functions are steps too (errtrace); a command substitution or a
# background job that fails is judged by the step that holds it, so only the test's own shell
# speaks.
set -E
step_failed()
{
    [ "$BASHPID" != "$$" ] || echo "FAILED: $3, line $2: '$4' ended with status $1" >&2
}
trap 'step_failed $? $LINENO "$0" "$BASH_COMMAND"' ERR
