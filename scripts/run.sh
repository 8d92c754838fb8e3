#!/usr/bin/env bash
# Starts the suite's programs that are built so far on the data folder ./data, prints the
# addresses to open, and keeps them running in the foreground until Ctrl-C.
#
# Per-user and per-machine folders are kept under ./data too (.appdata, .config, .programdata),
# so a developer's own ~/.config is never touched. TESSARY_PORT_OFFSET shifts every port.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build}
data=$root/data

export TESSARY_APPDATA=${TESSARY_APPDATA:-$data/.appdata}
export TESSARY_CONFIG_DIR=${TESSARY_CONFIG_DIR:-$data/.config}
export TESSARY_PROGRAMDATA=${TESSARY_PROGRAMDATA:-$data/.programdata}
offset=${TESSARY_PORT_OFFSET:-0}
# The desk programs end by themselves when no app window is open; make run opens none.
export WD_NO_IDLE_EXIT=1
mkdir -p "$data" "$TESSARY_APPDATA" "$TESSARY_CONFIG_DIR"
chmod 700 "$TESSARY_APPDATA" "$TESSARY_CONFIG_DIR"
# Each program's own start-up lines go to its log there; this script prints one line a program.
logs=$data/.logs
mkdir -p "$logs"
chmod 700 "$logs"

pids=()
declare -A names
stop() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop; exit 0' INT TERM
trap stop EXIT

# A program's own settings file, made owner-only and pointing at ./data, when it has none yet.
pointAtData() {
  [[ -e $1 ]] && return
  mkdir -p "$(dirname "$1")"
  chmod 700 "$(dirname "$1")"
  printf '{\n  "dataDir": "%s"\n}' "$data" >"$1"
  chmod 600 "$1"
}

zuriredu=$build/zuriredu/source/TessaryZuriredu
if [[ -x $zuriredu ]]; then
  # The dispatch program follows this computer's data-folder choice; point a fresh one at ./data.
  pointAtData "$TESSARY_APPDATA/TessaryZuriredu/settings.json"
  # The first-start admin password is an installation setting: a fresh data folder gets a random
  # one, shown here once. Later starts don't need it (the operators file holds its hash).
  if [[ ! -e $data/zuriredu/operators.json && -z ${TESSARY_ADMIN_PASSWORD:-} ]]; then
    TESSARY_ADMIN_PASSWORD=$(openssl rand -base64 18 | tr -d '/+=' | cut -c1-16)
    export TESSARY_ADMIN_PASSWORD
    echo "First start: sign in as admin with the password $TESSARY_ADMIN_PASSWORD (shown only now)."
  fi
  "$zuriredu" --background >>"$logs/TessaryZuriredu.log" &
  pids+=($!)
  names[$!]="Tessary Zuriredu"
  echo "Tessary Zuriredu (dispatch): http://127.0.0.1:$((47322 + offset))/"
fi

bitwell=$build/masterkey/source/TessaryBitwell
if [[ -x $bitwell ]]; then
  # The key shop program keeps its data-folder choice in its own settings; point a fresh one at
  # ./data.
  pointAtData "$TESSARY_APPDATA/TessaryBitwell/settings.json"
  "$bitwell" >>"$logs/TessaryBitwell.log" &
  pids+=($!)
  names[$!]="Tessary Bitwell"
  echo "Tessary Bitwell (key shop): http://127.0.0.1:$((47321 + offset))/"
fi

field=$build/field/source/TessaryRovarin
if [[ -x $field ]]; then
  # The field program reads the data folder from its own settings file; point a fresh one at ./data.
  pointAtData "$TESSARY_APPDATA/TessaryRovarin/field.json"
  "$field" --background >>"$logs/TessaryRovarin.log" &
  pids+=($!)
  names[$!]="Tessary Rovarin"
  echo "Tessary Rovarin (field technicians' phones): http://127.0.0.1:$((47340 + offset))/  setup page: http://127.0.0.1:$((47340 + offset))/admin/"
fi

portal=$build/portal/source/TessaryCustomerPortal
if [[ -x $portal ]]; then
  # The customer portal finds the data folder through its own settings first; point a fresh one at ./data.
  pointAtData "$TESSARY_APPDATA/TessaryCustomerPortal/settings.json"
  "$portal" -quiet >>"$logs/TessaryCustomerPortal.log" &
  pids+=($!)
  names[$!]="Tessary Customer Portal"
  echo "Tessary Customer Portal: customers' app http://127.0.0.1:$((47360 + offset))/, setup page http://127.0.0.1:$((47361 + offset))/"
fi

acctsync=$build/accountingsync/source/Tessary_Accounting_Sync
if [[ -x $acctsync ]]; then
  # The accounting sync keeps its settings beside its program file; point a fresh one at ./data.
  # WD_NO_WINDOW: make run opens no windows (it would open its page while nothing is set up).
  pointAtData "$(dirname "$acctsync")/Tessary_Accounting_Sync.json"
  WD_NO_WINDOW=1 "$acctsync" >>"$logs/Tessary_Accounting_Sync.log" &
  pids+=($!)
  names[$!]="Tessary Accounting Sync"
  echo "Tessary Accounting Sync: http://127.0.0.1:$((47390 + offset))/"
fi

setup=$build/shared/cmd/tessarysetup/TessarySetup
if [[ -x $setup ]]; then
  # The setup page for this computer; -nowindow because make run opens no windows.
  "$setup" -nowindow >>"$logs/TessarySetup.log" &
  pids+=($!)
  names[$!]="Tessary Setup"
  echo "Tessary Setup: http://127.0.0.1:$((47399 + offset))/"
fi

if [[ ${#pids[@]} -eq 0 ]]; then
  echo "No program of the suite is built yet (looked in $build)."
  exit 0
fi
echo "Data folder: $data   (Ctrl-C stops everything; the programs' own lines are in $logs)"
# Runs until every program has ended by itself (after /api/quit) or until Ctrl-C; one program
# ending leaves the others running, and says so.
running=("${pids[@]}")
while [[ ${#running[@]} -gt 0 ]]; do
  ended=""
  code=0
  wait -n -p ended "${running[@]}" || code=$?
  [[ -n ${ended:-} ]] || break
  echo "${names[$ended]} ended (exit code $code)."
  rest=()
  for pid in "${running[@]}"; do [[ $pid == "$ended" ]] || rest+=("$pid"); done
  running=("${rest[@]}")
done
