#!/usr/bin/env python3
"""Compiles every product source with clang 14, syntax only, so that nothing lands that the
fuzz build (clang 14, libFuzzer) cannot compile.

    clang-syntax-check.py BUILD [-j N] [--all]

BUILD is a g++ build folder after its build: its compile_commands.json gives each source's
compile line, and ninja's dependency log the project files each source read. A source whose
key (its compile line with the clone's folders taken out, the text of the source and of every
project file it read (for a source compiled in a unity batch, every file its batch read), the
clang version) is listed in scripts/clang-syntax-check.manifest
passed the check before and is not compiled again; every other source is compiled, several at
a time. When every source passes, the manifest is rewritten with the keys of all of them, so
that committing it lets the next run (CI's, on a clean clone) compile only what changed since.
--all compiles every source whatever the manifest says. Exit status 1 when a source fails,
2 when the build folder or clang is missing.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

CLANG = "clang++-14"
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MANIFEST = os.path.join(SOURCE_DIR, "scripts", "clang-syntax-check.manifest")


def batch_members(entry):
    """The sources a unity build's batch file includes, each as an entry of its own with the
    batch's compile line; any other entry as it is."""
    path = os.path.join(entry["directory"], entry["file"])
    if not path.endswith((".cxx", ".cpp")) or os.sep + "Unity" + os.sep not in path:
        return [entry]
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return [entry]
    members = re.findall(r'^#include "([^"]+)"$', text, re.M)
    if not members:
        return [entry]
    out = []
    for m in members:
        e = dict(entry)
        e["file"] = m
        e["batch"] = entry["file"]
        if "arguments" in entry:
            e["arguments"] = [m if a == entry["file"] else a for a in entry["arguments"]]
        else:
            e["command"] = " ".join(shlex.quote(m) if a == entry["file"] else shlex.quote(a)
                                    for a in shlex.split(entry["command"]))
        out.append(e)
    return out


def product_sources(build, entries):
    """The compile entries of product sources: not tests, benchmarks or generated files. A
    library compiled in unity batches lists a batch file (generated in the build folder) per
    few sources: each source of the batch is checked on its own with the batch's line."""
    out = []
    build_dir = os.path.realpath(build) + os.sep
    for e in (m for entry in entries for m in batch_members(entry)):
        f = os.path.realpath(e["file"])
        if not f.startswith(SOURCE_DIR + os.sep) or f.startswith(build_dir):
            continue
        rel = os.path.relpath(f, SOURCE_DIR)
        parts = rel.split(os.sep)
        if parts[0] in ("bench", "testsupport") or "tests" in parts or "fuzz" in parts:
            continue
        if not rel.endswith((".cpp", ".cc", ".c")):
            continue
        out.append((rel, e))
    return out


def clang_command(entry):
    """The entry's g++ command made a clang syntax check: launcher, output and linker options
    dropped, warnings off (the fuzz build does not stop on them)."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    start = next(i for i, a in enumerate(args) if os.path.basename(a) in ("g++", "c++", "gcc", "cc")
                 or os.path.basename(a).startswith(("g++-", "gcc-")))
    out = [CLANG, "-fsyntax-only", "-w"]
    skip = False
    rest = args[start + 1:]
    for i, a in enumerate(rest):
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        # g++'s precompiled header (cmake_pch.hxx) is not clang's: the source includes its
        # headers itself.
        if a == "-include" and i + 1 < len(rest) and rest[i + 1].endswith("cmake_pch.hxx"):
            skip = True
            continue
        if a == "-Winvalid-pch":
            continue
        if a in ("-c", "-MD", "-MMD", "-Werror") or a.startswith("-fuse-ld"):
            continue
        out.append(a)
    return out


def normalised(command, build):
    text = " ".join(command[1:])
    return text.replace(os.path.realpath(build), "@BUILD").replace(SOURCE_DIR, "@SRC")


def ninja_deps(build):
    """Object file (relative to the build folder) -> project files it read."""
    try:
        text = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                              check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return {}
    deps, current = {}, None
    for line in text.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith((" ", "\t")):
            current = line.split(":")[0]
            deps[current] = []
        elif current is not None:
            path = line.strip()
            full = os.path.realpath(path if os.path.isabs(path) else os.path.join(build, path))
            if full.startswith(SOURCE_DIR + os.sep) and not full.startswith(os.path.realpath(build)):
                deps[current].append(os.path.relpath(full, SOURCE_DIR))
    return deps


def object_of(entry, build):
    args = entry.get("arguments") or shlex.split(entry["command"])
    if "-o" in args:
        obj = args[args.index("-o") + 1]
        return os.path.relpath(os.path.join(entry["directory"], obj), os.path.realpath(build))
    return entry.get("output")


def file_digest(rel, cache):
    if rel not in cache:
        try:
            with open(os.path.join(SOURCE_DIR, rel), "rb") as f:
                cache[rel] = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            cache[rel] = "missing"
    return cache[rel]


def key_of(rel, entry, build, deps, version, cache):
    """The source's key, or None when ninja has no record of what it read (then it is checked)."""
    obj = object_of(entry, build)
    read = deps.get(obj)
    if read is None:
        return None
    h = hashlib.sha256()
    h.update(version.encode())
    h.update(normalised(clang_command(entry), build).encode())
    for f in sorted(set(read) | {rel}):
        h.update(f.encode())
        h.update(file_digest(f, cache).encode())
    return h.hexdigest()


def load_manifest():
    known = {}
    if os.path.exists(MANIFEST):
        with open(MANIFEST) as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                rel, key = line.split()
                known[rel] = key
    return known


def write_manifest(keys):
    with open(MANIFEST, "w") as f:
        f.write("# Sources that passed scripts/clang-syntax-check.py, with their keys; written by it.\n")
        for rel in sorted(keys):
            f.write(f"{rel} {keys[rel]}\n")


def check(rel, entry):
    r = subprocess.run(clang_command(entry), cwd=entry["directory"], capture_output=True, text=True)
    return rel, r.returncode, r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--all", action="store_true")
    a = ap.parse_args()
    ccj = os.path.join(a.build, "compile_commands.json")
    if not os.path.exists(ccj):
        print(f"{ccj} is missing: build first", file=sys.stderr)
        return 2
    if not shutil.which(CLANG):
        print(f"{CLANG} is not installed (scripts/install-deps.sh installs it)", file=sys.stderr)
        return 2
    version = subprocess.run([CLANG, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    with open(ccj) as f:
        sources = product_sources(a.build, json.load(f))
    deps = ninja_deps(a.build)
    known = {} if a.all else load_manifest()
    cache, keys, todo = {}, {}, []
    for rel, entry in sources:
        key = key_of(rel, entry, a.build, deps, version, cache)
        keys[rel] = key
        if key is None or known.get(rel) != key:
            todo.append((rel, entry))
    print(f"clang syntax check: {len(sources)} sources, {len(sources) - len(todo)} unchanged since they "
          f"passed, {len(todo)} to compile with {a.jobs} jobs", flush=True)
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        for rel, rc, err in pool.map(lambda t: check(*t), todo):
            if rc != 0:
                failed.append(rel)
                print(f"--- {rel} does not compile with {CLANG}:\n{err}", flush=True)
    if failed:
        print(f"clang syntax check: {len(failed)} of {len(todo)} failed", file=sys.stderr)
        return 1
    if all(k is not None for k in keys.values()):
        write_manifest(keys)
    print("clang syntax check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
