#!/usr/bin/env python3
"""Checks the project's includes against the folder table of docs/architecture.md.

Reads every source file below common/, lumikarten/, schichtdosis/, tools/ and
bench/, maps each #include "…" of the project to the folder it names and
fails (exit 1) on every edge between two folders that the table in
docs/architecture.md does not allow. The table is the one under the heading
"Which folder may include which": a row per folder, its second column the
folders it may include (comma-separated, `—` for none).

    check_includes.py SOURCE_DIR
"""
import os
import re
import sys

ROOTS = ("common", "lumikarten", "schichtdosis", "tools", "bench")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_ENDINGS = (".h", ".cpp", ".h.in", ".cpp.in")


def folder_of(path):
    """The folder a source path belongs to: lumikarten/<feature>, tools/<tool>, or the root."""
    parts = path.split("/")
    if parts[0] in ("lumikarten", "tools") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def allowed_edges(doc_path):
    text = open(doc_path, encoding="utf-8").read()
    start = text.find("## Which folder may include which")
    if start < 0:
        sys.exit("check_includes: no table 'Which folder may include which' in " + doc_path)
    allowed = {}
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not cells[0].startswith("`"):
            continue
        source = cells[0].strip("`")
        targets = set()
        for t in cells[1].split(","):
            t = t.strip().strip("`")
            if t and t != "—":
                targets.add(t)
        allowed[source] = targets
    return allowed


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    top = sys.argv[1]
    allowed = allowed_edges(os.path.join(top, "docs", "architecture.md"))
    faults = []
    for root in ROOTS:
        for directory, _, files in os.walk(os.path.join(top, root)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.relpath(os.path.join(directory, name), top)
                source = folder_of(path)
                text = open(os.path.join(top, path), encoding="utf-8", errors="replace").read()
                for match in INCLUDE.finditer(text):
                    included = match.group(1)
                    if included.split("/")[0] not in ROOTS or "/" not in included:
                        continue  # a header beside the file, or outside the project
                    target = folder_of(included)
                    if target == source:
                        continue
                    if source not in allowed:
                        faults.append(f"{path}: folder {source} is not in the table")
                        break
                    if target not in allowed[source]:
                        faults.append(f"{path}: {source} may not include {included}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) the table in docs/architecture.md does not allow")
        return 1
    print("every include is allowed by docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
