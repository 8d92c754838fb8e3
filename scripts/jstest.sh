#!/usr/bin/env bash
# Runs node's test runner over every *.test.js of the repository (not node_modules, not builds).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.test.js' ':!:node_modules/**' ':!:tests/e2e/**' 2>/dev/null \
  || find . -name '*.test.js' -not -path './node_modules/*' -not -path './build*' -not -path './tests/e2e/*')
if [ ${#files[@]} -eq 0 ]; then
  echo "jstest: no JavaScript tests yet"
  exit 0
fi
exec node --test "${files[@]}"
