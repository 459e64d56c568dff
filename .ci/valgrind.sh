#!/usr/bin/env bash
# Runs the program under memcheck on the inputs that matter; any invalid
# access or unreleased block fails.
set -euo pipefail
program=${1:?usage: valgrind.sh PROGRAM}
# The longest argument Linux passes, of random nonzero bytes; head closing
# the pipe early is expected.
longest=$(LC_ALL=C tr -d '\0\n' </dev/urandom | head -c 131071 || true)

check() {
    local name=$1 expected_status=$2
    shift 2
    local status=0
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all "$program" "$@" >/dev/null || status=$?
    if [ "$status" -ne "$expected_status" ]; then
        echo "valgrind: $name: status $status, expected $expected_status" >&2
        return 1
    fi
    echo "valgrind: $name: clean"
}

check "short text" 0 Hi
check "empty text" 0 ""
check "no text" 1
check "longest text" 0 "$longest"
