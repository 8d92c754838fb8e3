#!/usr/bin/env bash
# Runs every benchmark binary the build made (bench_*); each prints its ratios against the
# baseline it measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
state="$build/pgtest"
trap 'scripts/pgtest.sh stop "$state"' EXIT
scripts/pgtest.sh start "$state" >/dev/null
export TESSARY_TEST_PG="$(cat "$state/dsn")"
found=0
while IFS= read -r b; do
  found=1
  echo "== ${b#"$build"/}"
  "$b"
done < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
[ "$found" -eq 1 ] || echo "No benchmark is built yet."
echo "== bench/masterkey"
node bench/masterkey/engine_bench.js
