#!/usr/bin/env bash
# Writes cmake/code-order.txt: the functions of the programs that run while they start and while
# they serve the benches' load (the dispatch, field and portal programs, 1,000 orders), found by
# running each program under callgrind. The programs' link lays these out first, together. Run it
# again when much of the start-up or request code has changed: a function the file doesn't name
# only lies among the rest, as it would without the file.
#
# scripts/code-order.sh [build folder ...]: the folders' builds (default: build) each run the load;
# the file names what any of them ran, since what the compiler inlines differs between build types
# (the first folder's programs come first).
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("${BUILD_DIR:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind >/dev/null || { echo "valgrind isn't installed: run scripts/bootstrap.sh." >&2; exit 1; }

cat >"$work/launch" <<EOF
#!/bin/sh
exec valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file=$work/run.%p.callgrind "\$@"
EOF
chmod +x "$work/launch"
for build in "${builds[@]}"; do
  cmake --build "$build" --target programs bench_api bench_fieldfeed bench_portal >/dev/null
  for bench in api/bench_api fieldfeed/bench_fieldfeed portal/bench_portal; do
    echo "running $build/bench/$bench under callgrind" >&2
    TESSARY_PROGRAM_LAUNCHER="$work/launch" BENCH_SIZES=1000 BENCH_ROUNDS=1 BENCH_SECONDS=0.3 \
      "$build/bench/$bench" >"$work/$(basename "$bench").log" || [ $? -eq 1 ]  # 1: a target missed, which is no matter here
  done
done

# Callgrind names each function and object once per file as "fn=(id) name" and then by its id
# alone (an object may first be named as a callee's, "cob="); a function's object ("ob=") is set
# before it, the program run in the file's "cmd:" line. Only the programs' own functions are kept.
#
# The functions are grouped by which programs ran them (each build's programs apart: they inline
# differently), the groups in the order of the reflected Gray code over the programs (the first
# build's dispatch program's bit highest, then its field program's), so that what each of those
# two ran lies in one stretch of the file, and what the next ones ran in a few; then by name.
python3 - "$(IFS=:; echo "${builds[*]}")" "$work"/run.*.callgrind >"$work/code-order.txt" <<'EOF'
import os
import re
import sys
from collections import defaultdict

ranBy = defaultdict(set)  # function -> the programs that ran it
for path in sys.argv[2:]:
    names, objects, own, program = {}, {}, False, "?"
    for line in open(path, errors="replace"):
        if line.startswith("cmd:"):
            program = os.path.realpath(line.split()[1])
            continue
        m = re.match(r"(ob|cob|fn|cfn)=\((\d+)\)\s*(.*)", line.rstrip("\n"))
        if not m:
            continue
        kind, key, name = m.groups()
        if kind in ("ob", "cob"):
            if name:
                objects[key] = name
            if kind == "ob":
                own = os.path.realpath(objects.get(key, "")) == program
            continue
        if name:
            names[key] = name
        if kind == "fn" and own:
            ranBy[re.sub(r"'\d+$", "", names[key])].add(program)  # 'N marks a recursion level

builds = [os.path.realpath(b) for b in sys.argv[1].split(":")]
first = ["TessaryZuriredu", "TessaryRovarin"]


def weight(program):
    """The first build's dispatch and field programs first, then the next build's, then the rest."""
    build = next((i for i, b in enumerate(builds) if program.startswith(b + os.sep)), len(builds))
    name = os.path.basename(program)
    return (build, first.index(name) if name in first else len(first), program)


programs = sorted({p for ps in ranBy.values() for p in ps}, key=weight)
bit = {p: 1 << (len(programs) - 1 - i) for i, p in enumerate(programs)}


def grayRank(code):
    rank = 0
    while code:
        rank ^= code
        code >>= 1
    return rank


def key(name):
    return (grayRank(sum(bit[p] for p in ranBy[name])), name)


for name in sorted((n for n in ranBy if n.startswith("_") or n.isidentifier()), key=key):
    print(name)
EOF
mv "$work/code-order.txt" cmake/code-order.txt
echo "cmake/code-order.txt: $(wc -l <cmake/code-order.txt) functions" >&2
