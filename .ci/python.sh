#!/usr/bin/env bash
# The Python package as a user gets it: the wheel built offline from the
# source tree, installed into a fresh virtual environment (Debian's pytest,
# hypothesis, NumPy, Dask and mypy seen through its system site packages,
# the package itself from the wheel alone), its tests run there against
# the programs in BUILD_DIR, and every Python example of the README and of
# docs/python.md run as printed and checked by mypy --strict.
#   .ci/python.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: python.sh BUILD_DIR}")
source_dir=$(realpath "$(dirname "$0")/..")
python=/usr/bin/python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

rm -rf "$source_dir/python/build" "$source_dir/python/primepairs.egg-info"
PRIMEPAIRS_LIBRARY_BUILD="$scratch/library" PRIMEPAIRS_JOBS="$(nproc)" \
    "$python" -m build --wheel --no-isolation --outdir "$scratch/dist" "$source_dir/python" >"$scratch/build.log" ||
    { cat "$scratch/build.log"; exit 1; }
wheel=$(echo "$scratch"/dist/primepairs-*-cp311-abi3-*.whl)
[ -f "$wheel" ] || { echo "python: no abi3 wheel in $scratch/dist" >&2; ls "$scratch/dist" >&2; exit 1; }
echo "wheel: ${wheel##*/}"

"$python" -m venv --system-site-packages "$scratch/venv"
venv_python="$scratch/venv/bin/python"
"$venv_python" -m pip install --quiet --no-index --no-deps "$wheel"

# From a folder of its own, so that the source tree's package is not the one imported.
mkdir "$scratch/run"
cd "$scratch/run"
PRIMEPAIRS_BIN="$build" PRIMEPAIRS_FROM_WHEEL=1 "$venv_python" -m pytest -q -p no:cacheprovider \
    "$source_dir/python/tests"

# The examples, each ```python block a program of its own.
"$venv_python" - "$source_dir" "$scratch/examples" <<'PYTHON'
import pathlib, re, sys
source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
out.mkdir()
count = 0
for page in ("README.md", "docs/python.md"):
    for block in re.findall(r"^```python\n(.*?)^```$", (source / page).read_text(), re.M | re.S):
        count += 1
        (out / f"example_{count:02}.py").write_text(block)
if count == 0:
    sys.exit("python: no ```python blocks in the README or docs/python.md")
print(f"{count} examples")
PYTHON
for example in "$scratch"/examples/*.py; do
    echo "running ${example##*/}"
    "$venv_python" "$example" >/dev/null
done
"$venv_python" -m mypy --strict --no-incremental --cache-dir=/dev/null "$scratch"/examples/*.py
