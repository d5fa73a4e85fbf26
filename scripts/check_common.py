"""What the checks under scripts/ share: planting files for their self-tests and reporting."""
import os


def plant(root, files):
    """Writes each {path: text} of `files` below `root`, making the folders on the way."""
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def report_self_test(found, expected, what):
    """0 when exactly `expected` planted faults were found, else 1; prints them either way."""
    if len(found) != expected:
        print(f"self-test: expected {expected} {what}, found {len(found)}:", *found, sep="\n  ")
        return 1
    print(f"self-test: the planted {what} were found:", *found, sep="\n  ")
    return 0


def tree_check_main(argv, check, self_test, failed_line, ok_line):
    """The main of a check over a source tree: `--self-test`, or the tree given (else the
    current folder) checked and reported."""
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.getcwd()
    return report(check(root), failed_line, ok_line)


def report(problems, failed_line, ok_line):
    """Prints each problem and a closing line; 1 when there were problems, else 0."""
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} {failed_line}")
        return 1
    print(ok_line)
    return 0


def strip(text):
    """The text with comments and string and character literals blanked (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)
