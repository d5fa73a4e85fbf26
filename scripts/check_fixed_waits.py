#!/usr/bin/env python3
"""Checks that no test acts once from a delayed timer or waits a fixed time.

A test that clicks a dialog from a timer of 300 ms, or sleeps 100 ms for a window to show,
gives another answer on a loaded machine, where the window may come later. Tests wait for
the condition itself (testsupport's WaitFor, or ActWhen where the test's own flow is held
inside a call). Test code is every source under a tests/ folder and testsupport/. These fail
the check there, outside comments and strings:
  - QTimer::singleShot with a delay other than a literal 0 (a 0 delay only posts the action
    to the next pass of the event loop, an order and not a time);
  - a QTimer made single-shot (setSingleShot(true));
  - QTest::qWait and qSleep;
  - sleep, usleep, msleep, nanosleep, std::this_thread::sleep_for and sleep_until.
A pause a test really needs (a kill at a random moment of a running program, a time limit
that must pass) is listed with its reason in scripts/fixed_waits.allowed, one line each as
"<path> | <the line's code, comments left out, blanks collapsed>". A listed line that is no
longer there fails the check too, so that the list stays what the code is.
`--self-test` plants such waits in a temporary tree and fails unless each is found.
"""
import os
import re
import sys
import tempfile

from check_common import plant, report_self_test, strip, tree_check_main

TOPS = ["platform", "fulltext", "core", "services", "report", "editor", "app", "testsupport"]
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc")
ALLOWED = os.path.join("scripts", "fixed_waits.allowed")
WAITS = [
    ("a timer acting once after a delay", re.compile(r"\bsingleShot\s*\(\s*(?!0(?:ms)?\s*,)")),
    ("a single-shot timer", re.compile(r"\bsetSingleShot\s*\(\s*true\b")),
    ("a fixed wait", re.compile(r"\bq(?:Wait|Sleep)\s*\(")),
    ("a fixed sleep", re.compile(r"\b(?:u|m|nano)?sleep\s*\(|\bsleep_(?:for|until)\s*\(")),
]


def is_test_code(rel):
    parts = rel.split("/")
    return parts[0] in TOPS and (parts[0] == "testsupport" or "tests" in parts)


def normal(line):
    return " ".join(line.split())


def read_allowed(root):
    allowed = set()
    path = os.path.join(root, ALLOWED)
    if not os.path.exists(path):
        return allowed
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            where, _, code = line.partition(" | ")
            allowed.add((where.strip(), normal(code)))
    return allowed


def check(root):
    allowed = read_allowed(root)
    seen, problems = set(), []
    for top in TOPS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_EXT):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                if not is_test_code(rel):
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    lines = strip(f.read()).split("\n")
                for number, line in enumerate(lines, 1):
                    for what, pattern in WAITS:
                        if not pattern.search(line):
                            continue
                        key = (rel, normal(line))
                        if key in allowed:
                            seen.add(key)
                        else:
                            problems.append(f"{rel}:{number}: {what}; wait for the condition instead "
                                            f"(or list it with its reason in {ALLOWED}):\n"
                                            f"    {rel} | {normal(line)}")
                        break
    for rel, code in sorted(allowed - seen):
        problems.append(f"{ALLOWED}: listed but no longer in the code: {rel} | {code}")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as root:
        plant(root, {
            # The four kinds.
            "report/script/gui/tests/job_test.cpp":
                "void T() {\n  QTimer::singleShot(300, [&] { Click(); });\n  QTest::qWait(10);\n}\n",
            "core/tests/tree_test.cpp": "void T() { QThread::msleep(50); std::this_thread::sleep_for(1s); }\n",
            "testsupport/helpers.cpp": "void W() { QTimer t; t.setSingleShot(true); }\n",
            # Not waits: a posted action, a bounded wait for a condition, comments and strings,
            # and product code.
            "core/tests/ok_test.cpp": "void T() {\n  QTimer::singleShot(0, w, [] {});\n"
                                      "  WaitFor([] { return true; });\n  QTest::qWaitFor(f, 100);\n"
                                      "  // QTest::qWait(10);\n  const char* s = \"usleep(5)\";\n}\n",
            "core/gui/splash.cpp": "void S() { QTimer::singleShot(1000, this, &S::close); }\n",
            # A listed pause, and a listed one that is gone.
            "platform/db/tests/kill_test.cpp": "void K() {\n  QThread::usleep(1000 * (round + 1));  // why\n}\n",
            ALLOWED: "# a kill at a random moment\n"
                     "platform/db/tests/kill_test.cpp | QThread::usleep(1000 * (round + 1));\n"
                     "platform/db/tests/kill_test.cpp | QThread::usleep(5);\n",
        })
        return report_self_test(check(root), 5, "fixed waits")


if __name__ == "__main__":
    sys.exit(tree_check_main(sys.argv, check, self_test, "fixed wait(s) in tests",
                             "fixed waits: no test acts from a delayed timer or waits a fixed time"))
