#!/usr/bin/env bash
# Starts every program of the suite that exists so far on the embedded data folder ./data.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
mkdir -p data
echo "No program of the suite is built yet; the build and the tests are in place."
