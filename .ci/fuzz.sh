#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a copy of its seed corpus, two
# at a time.  A finding fails, and its input is printed in base64 so that it
# can become a unit test row:  base64 -d >crash <<<'...'; TARGET crash
#   fuzz.sh BUILD_DIR [SECONDS]     (SECONDS defaults to 60 per target)
# On a loaded machine the sanitizer's allocator has stalled for seconds in
# madvise, handing freed memory back to the system, and libFuzzer took it for
# a hang: the memory is kept instead, and a unit may take up to a minute
# (a real hang still ends the run).
set -euo pipefail
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_release_to_os_interval_ms=-1}
build=$(realpath "${1:?usage: fuzz.sh BUILD_DIR [SECONDS]}")
seconds=${2:-60}
corpora=$(realpath "$(dirname "$0")/../fuzz/corpus")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_target() {
    local target=$1 status=0
    mkdir -p "$scratch/$target/corpus"
    cp "$corpora/$target"/* "$scratch/$target/corpus/"
    (cd "$scratch/$target" &&
        "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
            -artifact_prefix="$scratch/$target/finding-" corpus >log 2>&1) || status=$?
    local summary
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$scratch/$target/log" | tail -1 || true)
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $target FAILED (status $status)"
        grep -E 'ERROR|SUMMARY|Test unit' "$scratch/$target/log" || tail -20 "$scratch/$target/log"
        for finding in "$scratch/$target"/finding-*; do
            [ -f "$finding" ] || continue
            echo "fuzz: $target input $(basename "$finding"), base64:"
            base64 -w0 "$finding"
            echo
        done
        return 1
    fi
    echo "fuzz: $target: ${seconds}s clean: $summary"
}

targets=(fuzz_value_line fuzz_transform fuzz_decode fuzz_round_trip fuzz_encode fuzz_vector fuzz_draw fuzz_threads
    fuzz_seeds fuzz_seed_lines)
failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
    pids=()
    for target in "${targets[@]:i:2}"; do
        run_target "$target" >"$scratch/$target.result" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    for target in "${targets[@]:i:2}"; do
        cat "$scratch/$target.result"
    done
done
exit "$failed"
