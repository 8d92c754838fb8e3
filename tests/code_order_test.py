#!/usr/bin/env python3
"""The programs' link lays out the functions of the code order file first, in the file's order:
code_order_test.py <order file> <program> ...

A program whose link drops the order has those functions spread over its whole code again, and
each of them keeps 64 KiB of code resident."""
import subprocess
import sys


def text_functions(program):
    """The program's functions in its code, by address: [(address, name)]."""
    out = subprocess.run(["nm", "--defined-only", "--numeric-sort", program], capture_output=True, text=True,
                         check=True).stdout
    functions = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            functions.append((int(parts[0], 16), parts[2]))
    return functions


def check(order, program):
    named = set(order)
    functions = text_functions(program)
    ordered = {name for _, name in functions if name in named}
    if len(ordered) < 100:
        return f"{program}: only {len(ordered)} of its functions are named in the order file"
    # The ordered functions come first: among as many functions as there are ordered ones (and a
    # few more: functions folded into one address, start-up stubs before them), nearly all are.
    first = functions[: len(ordered) + len(ordered) // 20 + 16]
    inside = sum(1 for _, name in first if name in ordered)
    if inside < len(ordered) * 0.95:
        return f"{program}: only {inside} of its first {len(first)} functions are of the {len(ordered)} ordered ones"
    # And in the file's order (a thunk lies with its function, wherever that is named).
    rank = {name: i for i, name in enumerate(order)}
    placed = [rank[name] for _, name in first if name in rank]
    back = sum(1 for a, b in zip(placed, placed[1:]) if a > b)
    if back > len(placed) // 50:
        return f"{program}: the ordered functions don't lie in the file's order ({back} steps back)"
    return None


def main():
    order = [line.strip() for line in open(sys.argv[1]) if line.strip()]
    failures = [f for f in (check(order, p) for p in sys.argv[2:]) if f]
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
