#!/usr/bin/env python3
"""Builds the suite's package into a copy of TessarySetup.

usage: setup_package.py SETUP OUT --suite VERSION [--version KEY=VERSION ...] [--strip] FILE...

FILE entries go into programs.zip by their file name, beside a versions.json made of --suite and
the --version pairs; the zip is appended to a copy of SETUP at OUT behind the trailer the program
reads (the zip's length as 8 bytes little-endian, then the magic word). With --strip the copy of
SETUP loses its symbols first (strip -o).
"""
import argparse
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile

MAGIC = b"TESSARY-PACKAGE1"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("setup")
    ap.add_argument("out")
    ap.add_argument("--suite", required=True)
    ap.add_argument("--version", action="append", default=[])
    ap.add_argument("--strip", action="store_true")
    ap.add_argument("files", nargs="*")
    a = ap.parse_intermixed_args()
    versions = {"suite": a.suite}
    for pair in a.version:
        key, _, ver = pair.partition("=")
        versions[key] = ver
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for f in a.files:
            z.write(f, os.path.basename(f))
        z.writestr("versions.json", json.dumps(versions, indent=2))
    data = buf.getvalue()
    tmp = a.out + ".tmp"
    if a.strip:
        subprocess.run(["strip", "-o", tmp, a.setup], check=True)
    else:
        shutil.copyfile(a.setup, tmp)
    with open(tmp, "ab") as out:
        out.write(data)
        out.write(struct.pack("<Q", len(data)))
        out.write(MAGIC)
    os.chmod(tmp, 0o755)
    os.replace(tmp, a.out)


if __name__ == "__main__":
    sys.exit(main())
