#!/usr/bin/env python3
"""Runs the examples of a markdown guide with the shell zel and compares
their output, byte for byte, with the output written in the guide.

Usage: guide_examples.py [--update] GUIDE ZEL REGISTRY WORKDIR

An example is an HTML comment line "<!-- example -->" followed by a fenced
block of commands (info string "zel") and then a fenced block holding what
they print: standard output, then standard error if anything went there.
The examples of one section (a "##" or "###" heading) form one session:
each one runs in a new zel (batch mode with the warnings shown, as in the
shell; "-D SAMPLE_EN"; a HOME of its own; WORKDIR as its current directory)
after the commands of the examples before it in that section, so that it
sees their named queries and settings.

"<!-- example pending: REASON -->" marks an example that cannot run yet:
it is skipped, listed as skipped, and left out of the sessions. Removing
"pending: REASON" and running with --update switches it on.

--update writes the outputs zel prints into the guide instead of comparing
them. Exits 1 if an example differs (with a diff), else 0.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys

MARKER = re.compile(r"^<!--\s*example(?:\s+pending:\s*(?P<reason>.*?))?\s*-->\s*$")
FENCE = re.compile(r"^(`{3,})(.*)$")
SEPARATOR = "-::-EOL-::-\n"
# Batch mode is silent; the shell shows warnings, and so does the guide.
PROLOGUE = "set Silent off;\n"


class Example:
    def __init__(self, line, session, pending):
        self.line = line            # 1-based line of the marker
        self.session = session      # index of its level-2 section
        self.pending = pending      # reason, or None
        self.commands = ""
        self.output = ""
        self.output_span = None     # lines [start, end) of the output's body


def read_fence(lines, i, where):
    """The fenced block starting at line i: (info, body, body start, body end, next line)."""
    m = FENCE.match(lines[i])
    if not m:
        raise SystemExit(f"{where}: a fenced block must follow, found {lines[i]!r}")
    fence, info = m.group(1), m.group(2).strip()
    j = i + 1
    while j < len(lines) and lines[j].rstrip("\n") != fence:
        j += 1
    if j == len(lines):
        raise SystemExit(f"{where}: fenced block not closed")
    return info, "".join(lines[i + 1:j]), i + 1, j, j + 1


def skip_blank(lines, i):
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i == len(lines):
        raise SystemExit("guide ends inside an example")
    return i


def parse(lines, guide):
    examples, session, i = [], 0, 0
    while i < len(lines):
        if lines[i].startswith(("## ", "### ")):
            session += 1
        m = MARKER.match(lines[i])
        if not m:
            i += 1
            continue
        where = f"{guide}:{i + 1}"
        ex = Example(i + 1, session, m.group("reason"))
        info, ex.commands, _, _, i = read_fence(lines, skip_blank(lines, i + 1), where)
        if info != "zel":
            raise SystemExit(f"{where}: the commands of an example are a ```zel block")
        _, ex.output, start, end, i = read_fence(lines, skip_blank(lines, i), where)
        ex.output_span = (start, end)
        examples.append(ex)
    return examples


def run(zel, registry, workdir, script):
    env = dict(os.environ, HOME=os.path.join(workdir, "home"), LC_ALL="C.UTF-8")
    env.pop("CORPUS_REGISTRY", None)
    env.pop("ZEL_PAGER", None)
    path = os.path.join(workdir, "script.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    r = subprocess.run([zel, "-r", registry, "-D", "SAMPLE_EN", "-f", path], cwd=workdir,
                       env=env, capture_output=True, timeout=60)
    return r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def main():
    args = sys.argv[1:]
    update = "--update" in args
    args = [a for a in args if a != "--update"]
    if len(args) != 4:
        raise SystemExit(__doc__)
    guide, zel, registry, workdir = args
    zel, registry, workdir = (os.path.abspath(a) for a in (zel, registry, workdir))
    if os.path.isdir(workdir):
        shutil.rmtree(workdir)
    os.makedirs(os.path.join(workdir, "home"))
    with open(guide, encoding="utf-8", newline="") as f:
        lines = f.readlines()
    examples = parse(lines, guide)

    failures, skipped, ran = [], [], 0
    prefix, prefix_err, session = PROLOGUE, "", None
    for ex in examples:
        if ex.session != session:
            prefix, prefix_err, session = PROLOGUE, "", ex.session
        if ex.pending is not None:
            skipped.append(ex)
            continue
        out, err = run(zel, registry, workdir, prefix + ".EOL.;\n" + ex.commands)
        ran += 1
        if SEPARATOR not in out or not err.startswith(prefix_err):
            failures.append(ex)
            print(f"{guide}:{ex.line}: the commands before this example failed to run:\n"
                  f"{out}{err}")
            continue
        actual = out[out.rindex(SEPARATOR) + len(SEPARATOR):] + err[len(prefix_err):]
        prefix += ".EOL.;\n" + ex.commands
        prefix_err = err
        if actual and not actual.endswith("\n"):
            failures.append(ex)
            print(f"{guide}:{ex.line}: the output does not end with a newline, so the guide "
                  f"cannot hold it:\n{actual}")
        elif update:
            ex.output = actual
        elif actual != ex.output:
            failures.append(ex)
            print(f"{guide}:{ex.line}: output differs")
            sys.stdout.writelines(difflib.unified_diff(
                ex.output.splitlines(True), actual.splitlines(True), "guide", "zel"))

    if update:
        for ex in reversed(examples):
            if ex.pending is None:
                start, end = ex.output_span
                lines[start:end] = [ex.output] if ex.output else []
        with open(guide, "w", encoding="utf-8", newline="") as f:
            f.writelines(lines)
    for ex in skipped:
        print(f"skipped (pending: {ex.pending}): {guide}:{ex.line}")
    print(f"{ran} examples run, {len(failures)} differ, {len(skipped)} skipped")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
