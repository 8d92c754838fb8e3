#!/usr/bin/env bash
# Installs what the build, the tests and `make run` need, and nothing that is already there.
# Safe to run again and again; a fresh Debian 12 machine needs nothing installed by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build ccache g++ make pkg-config openssl ca-certificates
  libboost1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev libssl-dev
  libpq-dev postgresql-15
  libfmt-dev libhowardhinnant-date-dev tzdata
  libpugixml-dev libzip-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libqrencode-dev libre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unicode-data qpdf poppler-utils
  nodejs npm chromium fonts-noto-color-emoji nginx-light python3-aiosmtpd
  zbar-tools
)

missing=()
for p in "${packages[@]}"; do
  # node and npm may come from outside Debian's packages; take them as they are.
  if { [ "$p" = nodejs ] && command -v node >/dev/null; } || { [ "$p" = npm ] && command -v npm >/dev/null; }; then
    continue
  fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Web libraries and browser-test tools, exactly as the lock file pins them.
stamp=node_modules/.tessary-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "bootstrap: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
