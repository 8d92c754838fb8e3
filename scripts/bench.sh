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
failed=()
while IFS= read -r b; do
  found=1
  echo "== ${b#"$build"/}"
  # A bench that misses a target says MISSED and exits non-zero; the others still run.
  "$b" || failed+=("${b#"$build"/}")
done < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
[ "$found" -eq 1 ] || echo "No benchmark is built yet."
echo "== bench/masterkey"
node bench/masterkey/engine_bench.js || failed+=(bench/masterkey)
echo "== bench/board"
node bench/board/board_bench.js || failed+=(bench/board)
echo "== bench/phone" && node bench/phone/phonestart_bench.js || failed+=(bench/phone)
if [ "${#failed[@]}" -gt 0 ]; then
  echo "MISSED or failed: ${failed[*]}"
  exit 1
fi
