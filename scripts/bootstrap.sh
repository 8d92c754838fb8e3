#!/usr/bin/env bash
# Installs what the build, the tests and `make run` need, and nothing that is already there.
# Safe to run again and again; a fresh Debian 12 machine needs nothing installed by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build ccache g++ lld make pkg-config openssl ca-certificates
  libboost1.81-dev libboost-url1.81-dev
  libcurl4-openssl-dev libssl-dev
  libpq-dev postgresql-15
  libfmt-dev libhowardhinnant-date-dev tzdata
  libpugixml-dev libzip-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libqrencode-dev libre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libhpdf-dev  # benchmarks only: the reference writer of the PDF bench
  unicode-data qpdf poppler-utils tesseract-ocr tesseract-ocr-eng
  nodejs npm chromium fonts-noto-color-emoji nginx-light python3-aiosmtpd
  fonts-wqy-microhei  # browser tests: draws the full-width signs (＋) the screens use
  zbar-tools
  valgrind  # scripts/code-order.sh only
)

# One question to dpkg for the whole list (asking per package costs half a second).
installed() {
  dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null | awk '$2 == "ii" { print $1 }' || true
}

missingPackages() {
  local have p
  have=" $(installed | tr '\n' ' ') "
  for p in "${packages[@]}"; do
    # node and npm may come from outside Debian's packages; take them as they are.
    if { [ "$p" = nodejs ] && command -v node >/dev/null; } || { [ "$p" = npm ] && command -v npm >/dev/null; }; then
      continue
    fi
    [[ $have == *" $p "* ]] || echo "$p"
  done
}

# Two runs side by side (make test beside make build on a fresh machine) take turns instead of
# failing on each other's package lock; an install by anything else is waited for by apt itself.
lockfile=/tmp/tessary-bootstrap-$(id -u).lock

mapfile -t missing < <(missingPackages)
if [ ${#missing[@]} -gt 0 ]; then
  exec 9>"$lockfile"
  flock 9
  # The run we waited for may have installed them.
  mapfile -t missing < <(missingPackages)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  wait=(-o DPkg::Lock::Timeout=300)
  # apt waits for the package lock by itself, but not for the package lists' lock.
  for try in $(seq 60); do
    if out=$($sudo apt-get "${wait[@]}" update -q 2>&1); then break; fi
    if [[ $out != *"Could not get lock"* || $try -eq 60 ]]; then echo "$out" >&2; exit 1; fi
    sleep 5
  done
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# Web libraries and browser-test tools, exactly as the lock file pins them.
stamp=node_modules/.tessary-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  exec 9>"$lockfile"
  flock 9
fi
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "bootstrap: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
