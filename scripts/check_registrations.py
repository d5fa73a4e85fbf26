#!/usr/bin/env python3
"""Checks that every registration function of the product is called where a program starts.

A registration function is one named Register... or Install... defined in product code (not
in tests, benchmarks, fuzz targets, testsupport/ or an area's testing/ or testsupport/ folder:
a seam meant for tests alone lives there). It is reached when a program's entry
file (a source defining main()) calls it, when a reached registration function calls it,
or when other product code calls it outside the body of a registration function (a registry
call such as RegisterClass made by a constructor). A call that only a test, or only an
unreached registration function, makes does not count: the function fails the check.
`--self-test` plants such functions in a temporary tree and fails unless each is found.
"""
import os
import re
import sys
import tempfile

from check_common import plant, report_self_test, strip, tree_check_main

TOPS = ["platform", "fulltext", "core", "services", "report", "editor", "app"]
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc")
NAME = r"(?:Register|Install)(?:[A-Z_]\w*)?"
# A definition: a return type, the name (maybe qualified), the parameters, then a body.
DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,*& ]*?[\s*&]((?:\w+::)*)(" + NAME + r")\s*\(", re.M)
# A call: the name (maybe qualified, a member or a template) and its arguments. The same
# shape after a type is a declaration, told apart by what stands before it.
CALL = re.compile(r"(?<!\w)(?:\w+::)*(" + NAME + r")\s*(?:<[^;{}()]*>)?\s*\(")
BEFORE_CALL = re.compile(r"(?:\breturn|\belse|->|&&|[^\w*&>\s])\s*$")
MAIN = re.compile(r"^\s*int\s+main\s*\(", re.M)


def is_product(rel):
    parts = rel.split("/")
    return parts[0] in TOPS and not ({"tests", "fuzz", "testsupport", "testing"} & set(parts))


def body_span(text, start):
    """The span of the body after the parameter list that starts at `start`, or None for a
    declaration (a ';' before the body's '{')."""
    depth, i, n = 0, start, len(text)
    while i < n:  # the parameter list
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                break
        i += 1
    while i < n and text[i] not in "{;":
        i += 1
    if i >= n or text[i] == ";":
        return None
    begin, depth = i, 0
    while i < n:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return begin, i + 1
        i += 1
    return None


def calls(text):
    """(name, offset) of each call of a registration function in `text`."""
    for m in CALL.finditer(text):
        if BEFORE_CALL.search(text[max(0, m.start() - 40):m.start()]) or m.start() == 0:
            yield m.group(1), m.start()


def sources(root):
    for top in TOPS:
        base = os.path.join(root, top)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(SOURCE_EXT):
                    full = os.path.join(dirpath, name)
                    rel = os.path.relpath(full, root).replace(os.sep, "/")
                    if is_product(rel):
                        with open(full, encoding="utf-8", errors="replace") as f:
                            yield rel, strip(f.read())


def check(root):
    defined = {}   # name -> [(file, line)]
    bodies = {}    # name -> [body text]
    outside = set()  # names called by product code outside every registration body
    entry = set()    # names called by the programs' entry files
    for rel, text in sources(root):
        spans = []
        for m in DEFINITION.finditer(text):
            span = body_span(text, m.end() - 1)
            if span is None:
                continue
            name = m.group(2)
            defined.setdefault(name, []).append((rel, text.count("\n", 0, m.start()) + 1))
            bodies.setdefault(name, []).append(text[span[0]:span[1]])
            spans.append((m.start(), span[1]))
        is_entry = MAIN.search(text) is not None
        for name, at in calls(text):
            if not any(a <= at < b for a, b in spans):
                (entry if is_entry else outside).add(name)
    reached = set(entry) | outside
    todo = list(reached)
    while todo:
        for body in bodies.get(todo.pop(), []):
            for name, _ in calls(body):
                if name not in reached:
                    reached.add(name)
                    todo.append(name)
    problems = []
    for name in sorted(defined):
        if name not in reached:
            for rel, line in defined[name]:
                problems.append(f"{rel}:{line}: {name} is defined but no program calls it")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as root:
        plant(root, {
            "app/main.cpp": "int main() { RegisterEverything(); return 0; }\n",
            "app/setup.cpp": "void RegisterEverything() {\n  RegisterClasses();\n}\n",
            "report/model/classes.cpp": "void RegisterClasses() { RegisterClass(1); }\n"
                                        "void RegisterClass(int) {}\n",
            # Called only by a test.
            "report/model/adapters.cpp": "void RegisterAdapters() {}\n",
            "report/model/tests/adapters_test.cpp": "void T() { RegisterAdapters(); }\n",
            # Called only by a registration function that nothing calls.
            "report/output/forms.cpp": "void InstallForms() { RegisterDialogs(); }\n"
                                       "static void RegisterDialogs() {\n}\n",
            # Named in a comment and a string only.
            "core/gui/about.cpp": "// InstallAbout();\nconst char* s = \"InstallAbout()\";\n"
                                  "void InstallAbout(QWidget* w)\n{\n}\n",
            # A registry call made by product code outside any registration function.
            "core/command.cpp": "struct C { C() { RegisterCommand(this); } };\nvoid RegisterCommand(C*) {}\n",
            # A seam for tests alone, in an area's test support.
            "platform/print/testing/fake.h": "inline void InstallCatalog(int) {}\n",
        })
        return report_self_test(check(root), 4, "uncalled registration functions")


if __name__ == "__main__":
    sys.exit(tree_check_main(sys.argv, check, self_test, "registration function(s) that no program calls",
                             "registrations: every registration function is called where a program starts"))
