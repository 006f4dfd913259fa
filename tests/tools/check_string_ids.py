#!/usr/bin/env python3
"""Checks that every string-table id the code passes to a progress, message or error call resolves.

    check_string_ids.py [ROOT]

ROOT is the source tree (the repository by default). The string tables are the QUILLO_STRING(id, ...) lines of
app/resources/*.inc. The calls are BeginProgress(lower, upper, ID), StringText(ID),
LoadStringText(ID) and FormatErrorCode(ID) in the sources of every project folder (tests/, bench/, fuzz/ and
tools/ are not checked); ID is a number, a constant (`constexpr int kName = 9511;`, also a class's
`static constexpr`, or an enumerator written `kName = 9511`) defined anywhere in the sources, or a variable of
the same file set from a choice of numbers (`const int id = a ? 236 : 237;`: every number chosen). Any other
argument is not checked. BeginProgress(..., 0) stands for string 170. Prints
"file:line: string id N (ARG) is not in the string table" for each one that does not resolve and exits 1 when
there is one.
"""

import os
import re
import sys

SKIP = {"tests", "bench", "fuzz", "tools", "build", "build-asan", "build-fuzz", ".git"}
CALLS = [
    re.compile(r"\bBeginProgress\(\s*[^,()]+(?:\([^()]*\))?\s*,\s*[^,()]+(?:\([^()]*\))?\s*,\s*([\w:]+)\s*\)"),
    re.compile(r"\bStringText\(\s*([\w:]+)\s*\)"),
    re.compile(r"\bLoadStringText\(\s*([\w:]+)\s*\)"),
    re.compile(r"\bFormatErrorCode\(\s*([\w:]+)\s*\)"),
]
CONSTANT = re.compile(r"\b(k\w+)\s*=\s*(\d+)\s*[;,]")


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel.split(os.sep)[0] in SKIP:
            dirs[:] = []
            continue
        for name in files:
            if name.endswith((".cpp", ".h", ".inc")):
                yield os.path.join(folder, name)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    table = set()
    resources = os.path.join(root, "app", "resources")
    for name in sorted(os.listdir(resources)):
        if name.endswith(".inc"):
            with open(os.path.join(resources, name), encoding="utf-8", errors="replace") as f:
                table.update(int(m.group(1)) for m in re.finditer(r"QUILLO_STRING\((\d+),", f.read()))
    texts = {path: open(path, encoding="utf-8", errors="replace").read() for path in sources(root)}
    constants = {}
    for text in texts.values():
        for m in CONSTANT.finditer(text):
            constants.setdefault(m.group(1), set()).add(int(m.group(2)))
    bad = 0
    for path, text in sorted(texts.items()):
        for call in CALLS:
            for m in call.finditer(text):
                arg = m.group(1)
                name = arg.split("::")[-1]
                every = False
                if arg.isdigit():
                    ids = {int(arg)}
                elif name in constants:
                    ids = constants[name]
                else:
                    chosen = re.search(r"\bint\s+" + re.escape(name) + r"\s*=\s*([^;]*\?[^;]*);", text)
                    if not chosen:
                        continue
                    ids = {int(n) for n in re.findall(r"[?:]\s*(\d+)\b", chosen.group(1))}
                    every = True
                resolved = [(170 if i == 0 and "BeginProgress" in m.group(0) else i) in table for i in ids]
                # A constant defined with several values (in different classes) resolves when one of them does;
                # each number a variable chooses must resolve.
                if ids and (all(resolved) if every else any(resolved)):
                    continue
                line = text.count("\n", 0, m.start()) + 1
                missing = sorted(i for i, ok in zip(ids, resolved) if not ok)
                print(f"{os.path.relpath(path, root)}:{line}: string id {missing[0]} ({arg}) is not in the "
                      "string table")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
