#!/usr/bin/env python3
"""The house-rules check fails on one planted break of each rule, in a copy of the tree, and
passes what the rules allow."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
CHECK = os.path.join(HERE, "houserules.py")


def copy_tree(dest):
    def skip(dirpath, names):
        top = os.path.samefile(dirpath, REPO)
        return [n for n in names if n in (".git", "node_modules") or (top and n.startswith("build"))]

    shutil.copytree(REPO, dest, ignore=skip, symlinks=True)


class HouseRules(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = os.path.join(cls.tmp.name, "repo")
        copy_tree(cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_check(self):
        r = subprocess.run([sys.executable, CHECK, self.root], capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr

    def plant(self, rel, text, append=False):
        """Writes (or appends to) rel in the copy; returns what puts the original back."""
        path = os.path.join(self.root, rel)
        before = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                before = f.read()
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a" if append else "w", encoding="utf-8") as f:
            f.write(text)

        def restore():
            if before is None:
                os.remove(path)
            else:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(before)

        return restore

    def test_copy_is_clean(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_each_rule_fails_on_a_planted_break(self):
        cases = [
            ("regex", "shared/core/planted.cpp", '#include <regex>\n', False),
            ("regex", "zuriredu/source/planted.cpp", 'bool ok(const std::string& s) { return std::regex_match(s, std::regex("a")); }\n', False),
            ("clock", "shared/core/planted.cpp", "long t() { return std::time(nullptr); }\n", False),
            ("clock", "field/source/planted.cpp", "auto t = std::chrono::system_clock::now();\n", False),
            ("clock", "portal/source/planted.cpp", "void f(timespec* ts) { ::clock_gettime(CLOCK_REALTIME, ts); }\n", False),
            ("program-include", "field/source/planted.cpp", '#include "zuriredu/source/answer.h"\n', False),
            ("program-include", "shared/web/planted.h", '#include "portal/source/frame.h"\n', False),
            ("program-include", "portal/source/CMakeLists.txt", "target_link_libraries(x tessary_field)\n", True),
            ("program-include", "field/source/CMakeLists.txt", 'include("${CMAKE_SOURCE_DIR}/masterkey/source/web/x.cmake")\n', True),
            ("test-port", "zuriredu/source/planted_test.cpp", "int port = 47322 + offset;\n", False),
            ("test-port", "tests/e2e/planted.test.js", 'const url = "http://127.0.0.1:" + (47340 + offset);\n', False),
            ("test-port", "tests/support/planted.h", "inline int setupPort() { return 47361; }\n", False),
            ("boost", "field/source/planted.cpp", "#include <boost/asio.hpp>\n", False),
            ("boost", "shared/core/planted.h", '#include "boost/url.hpp"\n', False),
            ("member-reader", "field/source/planted.cpp",
             'std::string textOf(const json::Value& rec, std::string_view key) {\n  const json::Value& v = rec[key];\n  return v.isString() ? v.str() : "";\n}\n', False),
            ("member-reader", "shared/quotes/planted.cpp",
             'std::string str(const json::Value* m, std::string_view name) { return m->find(name) ? m->get(name).str() : ""; }\n', False),
            ("regex-id", "shared/ap/planted.cpp", 'bool idOK(std::string_view id) {\n  static const RE2 re("^[a-z0-9]{4,40}$");\n', False),
            ("regex-id", "field/source/planted.cpp", '  static const RE2 re(R"(^[A-Za-z0-9_-]{6,40})");\n', False),
            ("id-check", "shared/billto/planted.cpp",
             "  bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';\n", False),
            ("id-check", "field/source/planted.cpp",
             "    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;\n", False),
            ("json-form", "zuriredu/source/planted.cpp", "  web::writeJson(w, 200, out);\n", False),
            ("json-form", "masterkey/source/planted.cpp", '  return web::jsonError(w, 401, "signin");\n', False),
            ("json-answer", "portal/source/planted.cpp", '  w.header().set("Content-Type", "application/json; charset=utf-8");\n', False),
            ("json-answer", "shared/company/planted.cpp", 'w.header().set("Content-Type", "application/json");\n', False),
            ("js-helper", "zuriredu/source/web/app/planted.js", "function esc(v) { return String(v); }\n", False),
            ("js-helper", "field/source/web/f/planted.js", "  var el = function (tag) { return document.createElement(tag); };\n", False),
            ("js-helper", "shared/webui/planted.js", 'const str = (v) => (typeof v === "string" ? v : "");\n', False),
            ("js-helper", "portal/source/web/planted.html", "<script>const isObj = o => !!o;</script>\n", False),
            ("js-wdl", "masterkey/source/web/app/planted.js", 'fetch(u, { method: "POST", headers: { "X-WDL": "1" } });\n', False),
            ("js-wdl", "field/source/admin/parts/planted.js", "x.setRequestHeader('X-WDL', '1');\n", False),
        ]
        for rule, rel, text, append in cases:
            with self.subTest(rule=rule, file=rel):
                restore = self.plant(rel, text, append)
                try:
                    code, out = self.run_check()
                    self.assertEqual(code, 1, out)
                    self.assertIn(f"{rel}:", out)
                    self.assertIn(f"[{rule}]", out)
                finally:
                    restore()

    def test_what_the_rules_allow(self):
        # The program's own folder, tests reading the real clock, Boost inside shared/web, comments,
        # a port-like number outside tests, and a file the allow-list names.
        self.addCleanup(self.plant("field/source/ok.cpp", '#include "field/source/config.h"\n// std::time(nullptr) in a comment\nint p = 47340;\n'))
        self.addCleanup(self.plant("field/source/ok_test.cpp", "auto t = std::chrono::system_clock::now();\n"))
        self.addCleanup(self.plant("shared/web/ok.cpp", "#include <boost/beast.hpp>\n"))
        self.addCleanup(self.plant("zuriredu/source/CMakeLists.txt", "target_link_libraries(x tessary_zuriredu_answer)\n", append=True))
        self.addCleanup(self.plant("scripts/houserules.allow", "boost shared/core/allowed.cpp  # planted\n", append=True))
        self.addCleanup(self.plant("shared/core/allowed.cpp", "#include <boost/asio.hpp>\n"))
        # Readers onto the shared ones, other functions of (value, text), a request's header,
        # patterns that are no id check, and the answer writers themselves.
        self.addCleanup(self.plant("field/source/reader.cpp",
                                   'std::string text(const json::Value& v, std::string_view key) {\n  return v.memberText(key, json::Value::NameCase::Ignore);\n}\n'
                                   'std::string due(const json::Value& sys, std::string_view date) { return sys[date].str(); }\n'
                                   'void f(Request& req) { req.headers.set("Content-Type", "application/json"); }\n'
                                   'static const RE2 mail(R"(^[^@\\s]+@[^@\\s]+$)");\n'
                                   "bool fileChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'; }\n"))
        self.addCleanup(self.plant("field/source/form.cpp", "void f() { web::writeJson(w, 200, v, kJsonForm); }\n"))
        self.addCleanup(self.plant("shared/web/answer.cpp", 'w.header().set("Content-Type", "application/json");\n'))
        # The kit itself, the kit's names used (not defined) and named in comments, and tests.
        self.addCleanup(self.plant("shared/webui/kit.js", 'function esc(v) { return v; }\nconst h = { "X-WDL": "1" };\n', append=True))
        self.addCleanup(self.plant("zuriredu/source/web/app/uses.js",
                                   'const { textOf: s } = Kit;\nconst cell = el("td", "n", esc(x));\n'
                                   'const strong = (v) => v;\n// Changes carry "X-WDL" (the kit adds it).\n'))
        self.addCleanup(self.plant("zuriredu/source/web/app/uses.test.js", 'const str = (v) => v;\nh["X-WDL"] = "1";\n'))
        code, out = self.run_check()
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
