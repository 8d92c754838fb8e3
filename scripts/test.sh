#!/usr/bin/env bash
# Runs every test: starts the throw-away PostgreSQL cluster once for the whole run, exports its
# connection string as TESSARY_TEST_PG, runs CTest, and stops the cluster however the run ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
state="$build/pgtest"
# The set-up tests' own clusters are started by their CTest fixtures; stopped here too if a run is cut short.
trap 'scripts/pgtest.sh stop "$state"; scripts/pgserver.sh stop "$build/pgserver"; scripts/pgserver.sh stop "$build/pgserver-acctsync"; for n in "" 2 3 4 5; do scripts/pgserver.sh stop "$build/pgserver-setup$n"; done' EXIT
scripts/pgtest.sh start "$state"
export TESSARY_TEST_PG="$(cat "$state/dsn")"
export WD_NO_WINDOW=1
ctest --test-dir "$build" --output-on-failure -j "${TEST_JOBS:-16}" "$@"
