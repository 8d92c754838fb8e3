#!/usr/bin/env python3
"""The house rules a compiler can't keep, checked over the source tree.

Usage: houserules.py [ROOT]   (ROOT: the repository, default the one this script sits in)

Each rule names what it looks for and where; scripts/houserules.allow lists, per rule, the files
that may still break it (each with the reason). Prints one line per finding and exits 1 when
there is any, so `make test` fails on a new one.
"""

import fnmatch
import os
import re
import sys

PROGRAMS = ("zuriredu", "field", "masterkey", "portal", "pagegraft", "accountingsync")
SKIP_DIRS = {".git", "node_modules", "__pycache__"}
CPP = (".cpp", ".h")


def is_test(rel):
    """Test code: test sources, their shared helpers and fixtures, the browser tests."""
    name = os.path.basename(rel)
    return (
        rel.startswith("tests/")
        or name.endswith(("_test.cpp", "_test.h", ".test.js"))
        or name.startswith("testsupport")
    )


def program_of(rel):
    top = rel.split("/", 1)[0]
    return top if top in PROGRAMS else None


# A direct read of the wall clock (the injectable one is shared/core/clock.h's tessary::now()).
CLOCK = re.compile(
    r"\bsystem_clock\s*::\s*now\b|(?<![\w.>])(?:std\s*::\s*|::\s*)?time\s*\(\s*(?:nullptr|NULL|0)\s*\)"
    r"|\bgettimeofday\s*\(|\bCLOCK_REALTIME\b"
)
REGEX = re.compile(r"\bstd\s*::\s*regex\b|#\s*include\s*<regex>")
BOOST = re.compile(r"#\s*include\s*[<\"]boost/")
INCLUDE = re.compile(r"#\s*include\s*\"(" + "|".join(PROGRAMS) + r")/")
# The programs' own ports (their fixed ports and the ports next to them): a test derives them from
# the program's base-port constant instead.
PORT = re.compile(r"(?<![\w.])47[34]\d\d(?![\w.])")
# A build file naming another program's folder or one of its library targets.
CMAKE_REF = re.compile(r"(?:^|[/\"\s{}(])(" + "|".join(PROGRAMS) + r")/source\b|\btessary_(" + "|".join(PROGRAMS) + r")(?:_\w+)?\b")


# A JSON answer whose header is set by hand: every answer goes through shared/web/jsonio.h's writers,
# with the program's form.
JSON_ANSWER = re.compile(r"header\(\)\s*\.\s*set\(\s*\"Content-Type\"\s*,\s*\"application/json")
# An id checked by a pattern: an anchored RE2 opening with a counted character class. Ids are
# checked by shared/core/text.h's idOK/lowerIdOK with their lengths.
REGEX_ID = re.compile(r"\bRE2\b[^;]*\"\(?\^\[[^\]]*\]\{\d")
# A program's JSON answer without its form (each program names its form once and answers in it).
JSON_FORM = re.compile(r"\bweb::(?:writeJson|writeJsonText|writeJsonDoc|jsonError)\((?![^\n]*Form)")
# The id character class written by hand (letters and digits, then "_" and "-").
ID_CLASS = re.compile(r"(?:'9'\s*\)|isalnum\([^;]*?\)\))\s*\|\|\s*\w+\s*==\s*'_'\s*\|\|\s*\w+\s*==\s*'-'")
# A private member reader: a function taking (a JSON value, a member name) to text that reads the
# value itself. Members are read by json::Value's member readers or a member list (members.h).
MEMBER_READER = re.compile(
    r"^(?:static\s+)?std::string\s+(\w+)\(const\s+json::Value\s*[&*]\s*\w*,\s*std::string_view\s*(?:key|name|member|field)\)\s*\{",
    re.M,
)
READS_VALUE = re.compile(
    r"isString\(\)|numberText\(\)|(?:\.|->)(?:str|type|find|get)\(\)?|\bfindCI\(|\[\s*\w+\s*\]"
)


def member_readers(text):
    """(line number, line) of each private member reader in a C++ file."""
    for m in MEMBER_READER.finditer(text):
        eol = text.find("\n", m.end())
        line = text[m.end(): eol if eol >= 0 else len(text)]
        if line.rstrip().endswith("}"):  # the whole function on one line
            body = line
        else:
            end = text.find("\n}", m.end())
            body = text[m.end(): end if end >= 0 else len(text)]
        if READS_VALUE.search(body):
            no = text.count("\n", 0, m.start()) + 1
            yield no, text[m.start(): text.find("\n", m.start())]


# A comment to the end of the line (not the "//" of an address inside a string).
# In the browser apps: a private copy of one of the kit's helpers (shared/webui/kit.js), and the
# X-WDL header written by hand instead of going through the kit's request helper.
JS_HELPERS = ("esc", "el", "str", "isObj")
JS_HELPER = re.compile(
    r"\b(?:function\s+(?:" + "|".join(JS_HELPERS) + r")\s*\("
    r"|(?:const|let|var)\s+(?:" + "|".join(JS_HELPERS) + r")\s*=\s*(?:function\b|\(|[A-Za-z_$][\w$]*\s*=>))"
)
JS_WDL = re.compile(r"[\"'`]X-WDL[\"'`]")
KIT = "shared/webui/kit.js"
WEB = (".js", ".html")
COMMENT = {"//": re.compile(r"(?:^|\s)//.*"), "#": re.compile(r"#.*")}


def program_ref(own):
    """A match of another program's folder or targets than own, from an #include or a build file."""
    def other(m):
        name = next(g for g in m.groups() if g)
        return name in PROGRAMS and name != own
    return other


def rules_for(rel):
    """(rule, word every finding holds, pattern, extra test of the match, text before a comment)
    for the rules that apply to the file at rel."""
    name = os.path.basename(rel)
    cpp = rel.endswith(CPP)
    cmake = name == "CMakeLists.txt" or name.endswith(".cmake")
    test = is_test(rel)
    own = program_of(rel)
    out = []
    if cpp:
        out.append(("regex", "regex", REGEX, None, "//"))
        if not test:
            for word in ("system_clock", "time", "gettimeofday", "CLOCK_REALTIME"):
                out.append(("clock", word, CLOCK, None, "//"))
        if not rel.startswith("shared/web/"):
            out.append(("boost", "boost/", BOOST, None, "//"))
        out.append(("program-include", "include", INCLUDE, program_ref(own), "//"))
    if cmake and (own or rel.startswith("shared/")):
        out.append(("program-include", "/source", CMAKE_REF, program_ref(own), "#"))
        out.append(("program-include", "tessary_", CMAKE_REF, program_ref(own), "#"))
    if cpp and not test and not rel.startswith("shared/web/"):
        out.append(("json-answer", "application/json", JSON_ANSWER, None, "//"))
    if cpp and not test and own:
        out.append(("json-form", "web::", JSON_FORM, None, "//"))
    if cpp and not test:
        out.append(("regex-id", "RE2", REGEX_ID, None, "//"))
        if rel != "shared/core/text.cpp":
            out.append(("id-check", "'_'", ID_CLASS, None, "//"))
    if rel.endswith(WEB) and not test and rel != KIT and not rel.startswith(("bench/", "scripts/")):
        for word in JS_HELPERS:
            out.append(("js-helper", word, JS_HELPER, None, "//"))
        out.append(("js-wdl", "X-WDL", JS_WDL, None, "//"))
    if test and (cpp or rel.endswith(".js")):
        out.append(("test-port", "47", PORT, None, "//"))
    return out


def check_file(rel, text):
    """Yields (rule, line number, line) for each finding in one file, once per rule and line."""
    lines = None
    seen = set()
    if rel.endswith(CPP) and not is_test(rel) and not rel.startswith("shared/json/") and "json::Value" in text:
        for no, line in member_readers(text):
            yield "member-reader", no, line
    for rule, word, pattern, keep, comment in rules_for(rel):
        if word not in text:  # most files hold none of a rule's words: no need to look at lines
            continue
        if lines is None:
            lines = text.split("\n")
        for no, line in enumerate(lines, 1):
            if word not in line or (rule, no) in seen:
                continue
            code = COMMENT[comment].sub("", line)
            if any(keep is None or keep(m) for m in pattern.finditer(code)):
                seen.add((rule, no))
                yield rule, no, line


def read_allow(path):
    """rule -> list of path patterns, from lines "rule path  # why"."""
    allow = {}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            rule, _, pattern = line.partition(" ")
            allow.setdefault(rule, []).append(pattern.strip())
    return allow


def walk(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(
            d for d in dirnames if d not in SKIP_DIRS and not (rel_dir == "." and d.startswith("build"))
        )
        for name in sorted(filenames):
            if name.endswith(CPP + WEB + (".cmake",)) or name == "CMakeLists.txt":
                rel = os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, "/")
                yield rel


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    allow = read_allow(os.path.join(root, "scripts", "houserules.allow"))
    found = 0
    for rel in walk(root):
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError as e:
            print(f"{rel}: can't be read: {e}")
            found += 1
            continue
        for rule, no, line in check_file(rel, text):
            if any(fnmatch.fnmatchcase(rel, p) for p in allow.get(rule, [])):
                continue
            print(f"{rel}:{no}: [{rule}] {line.strip()}")
            found += 1
    if found:
        print(f"houserules: {found} finding(s); fix them, or list the file in scripts/houserules.allow with the reason")
        return 1
    print("houserules: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
