#!/usr/bin/env bash
# A log of separate runs for primepairs-decode --when: LINES value lines,
# each a short random text (8 to 40 printable bytes) encoded by its own
# primepairs-encode --seed with a random seed, so each line is searched
# afresh over all the seeds.  The same LINES give the same log.  A log of
# more than 10,000 lines repeats the first 10,000 (one encoder run a line
# would take minutes): the search still reads every line.
#   bench/when_log.sh BUILD_DIR LINES OUT
# e.g. to time one line against ten thousand:
#   bench/when_log.sh build/release 10000 /tmp/log10000
#   time build/release/primepairs-decode --when /tmp/log10000 >/dev/null
set -euo pipefail
build=$(realpath "${1:?usage: when_log.sh BUILD_DIR LINES OUT}")
lines=${2:?usage: when_log.sh BUILD_DIR LINES OUT}
out=${3:?usage: when_log.sh BUILD_DIR LINES OUT}

python3 - "$build/primepairs-encode" "$lines" "$out" <<'PYTHON'
import random, string, subprocess, sys
encode, lines, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
r = random.Random(2027)
alphabet = string.ascii_letters + string.digits + string.punctuation + " "
made = []
with open(out, "wb") as log:
    for i in range(lines):
        if i < 10000:
            text = "".join(r.choice(alphabet) for _ in range(r.randint(8, 40)))
            seed = r.randrange(2**32)
            made.append(subprocess.run([encode, f"--seed={seed}"], input=(text + "\n").encode(),
                                       stdout=subprocess.PIPE, check=True).stdout)
        log.write(made[i % 10000])
PYTHON
