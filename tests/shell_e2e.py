#!/usr/bin/env python3
"""End-to-end tests of the shell zel and the query tool zel-query.

Usage: shell_e2e.py ZEL ZEL_QUERY ZEL_ENCODE REGISTRY WORKDIR

zel-query: exit status and one-line messages of its errors, the
concordance of a query. zel: commands from a pipe (script mode), and a
session on a pseudo-terminal (prompt, line continuation, completion,
history kept from one run to the next, interrupt, exit), and on a corpus
of two million tokens made here: Ctrl-C stopping a long query, a big
concordance cut short by a closed pipe. Exits 77 (skipped)
after the other checks when this build cannot run queries yet.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import time

ZEL, QUERY, ENCODE, REGISTRY, WORK = sys.argv[1:6]
TRACES = ("HALVO", "Parse options", "GETOPT", "OPTION:", "Check available corpora",
          "load_corpusnames")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, stdin=None, env=None):
    return subprocess.run(args, input=stdin, capture_output=True, text=True, timeout=20,
                          env=env)


def no_traces(text):
    return not any(t in text for t in TRACES)


# ---- zel-query errors: status 1, one line on stderr, nothing on stdout.
errors = [
    ("bad option", ["-z"], "Invalid option: z"),
    ("missing corpus", ["-r", REGISTRY, "-D", "NOPE", "[word=\"the\"]"], "NOPE"),
    ("no corpus", ["-r", REGISTRY, "[word=\"the\"]"], "no corpus"),
    ("bad query", ["-r", REGISTRY, "-D", "SAMPLE_EN", "[word=\"the\""], "Syntax Error"),
    ("empty -E variable", ["-r", REGISTRY, "-D", "SAMPLE_EN", "-E", "ZEL_E2E_UNSET"],
     "has no value"),
]
for name, args, needle in errors:
    r = run([QUERY] + args)
    lines = r.stderr.splitlines()
    check(r.returncode == 1, f"zel-query {name}: status {r.returncode}")
    check(len(lines) == 1 and needle in lines[0], f"zel-query {name}: stderr {r.stderr!r}")
    check(r.stdout == "", f"zel-query {name}: stdout {r.stdout!r}")

r = run([QUERY, "-d", "VerboseParser", "-r", REGISTRY, "-D", "NOPE", "x"])
check("Parse options for app mode 2" in r.stderr, "zel-query -d shows the traces")

# ---- zel in script mode: commands from a pipe, errors do not stop it.
script = 'show corpora;\n[word="the"\n;\nshow corpora;\nexit\nshow corpora;\n'
r = run([ZEL, "-r", REGISTRY], stdin=script)
check(r.returncode == 0, f"script: status {r.returncode}")
check(r.stdout.count("SAMPLE_EN") == 2, f"script: stdout {r.stdout!r}")
check("Syntax Error" in r.stderr and no_traces(r.stderr), f"script: stderr {r.stderr!r}")

# ---- zel on a pseudo-terminal.
home = os.path.join(WORK, "home")
os.makedirs(home, exist_ok=True)
history = os.path.join(home, ".zel_history")
if os.path.exists(history):
    os.remove(history)
env = dict(os.environ, HOME=home, TERM="dumb")


class Session:
    def __init__(self, registry=REGISTRY):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(ZEL, [ZEL, "-e", "-p", "-r", registry], env)
        self.seen = ""

    def expect(self, text, timeout=5.0):
        end = time.time() + timeout
        while text not in self.seen:
            left = end - time.time()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return False
            try:
                self.seen += os.read(self.fd, 4096).decode(errors="replace")
            except OSError:
                return False
        self.seen = self.seen[self.seen.index(text) + len(text):]
        return True

    def drain(self):
        """Forgets the output so far, so that the next prompt is a new one."""
        while select.select([self.fd], [], [], 0.2)[0]:
            try:
                os.read(self.fd, 4096)
            except OSError:
                break
        self.seen = ""

    def wait_sleeping(self):
        """Waits until the shell sleeps in a command (not at its prompt)."""
        end = time.time() + 5
        while time.time() < end:
            with open(f"/proc/{self.pid}/wchan") as f:
                if "nanosleep" in f.read():
                    return True
            time.sleep(0.05)
        return False

    def send(self, text):
        os.write(self.fd, text.encode())

    def close(self):
        end = time.time() + 5
        while time.time() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            try:
                if select.select([self.fd], [], [], 0.05)[0]:
                    os.read(self.fd, 4096)
            except OSError:
                time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        return None


PROMPT = "[no corpus]> "
s = Session()
check(s.expect(PROMPT), "pty: first prompt")
s.send("show\n")                    # continues on the next line
check(s.expect("> "), "pty: continuation prompt")
s.send("corpora;\n")
check(s.expect("SAMPLE_EN") and s.expect(PROMPT), "pty: command over two lines")
s.drain()
s.send("info sample_e\t")           # a corpus name, completed
check(s.expect("SAMPLE_EN"), "pty: completion of a corpus name")
s.send("\x15")                      # kill the line
s.send("sleep 20;\n")
check(s.wait_sleeping(), "pty: the command runs")
s.drain()
started = time.time()
s.send("\x03")                      # Ctrl-C stops the command
check(s.expect(PROMPT) and time.time() - started < 5, "pty: Ctrl-C returns to the prompt")
s.drain()
s.send("show cor\x03")              # Ctrl-C at the prompt drops the line
check(s.expect(PROMPT), "pty: Ctrl-C at the prompt")
s.drain()
s.send("exit\n")
check(s.close() == 0, "pty: exit")
check(os.path.exists(history), "pty: history file written")

s = Session()                       # the history of the first session
check(s.expect(PROMPT), "pty: second session")
s.send("\x1b[A" * 3 + "\n")          # exit, sleep 20;, show corpora;
check(s.expect("SAMPLE_EN") and s.expect(PROMPT), f"pty: history recalled {s.seen!r}")
s.send("\x04")                      # end of input
check(s.close() == 0, "pty: Ctrl-D ends the shell")

# ---- What needs queries.
r = run([QUERY, "-r", REGISTRY, "-D", "SAMPLE_EN", "[word=\"the\"]"])
if "not available in this build" in r.stderr:
    print("queries are not available in this build: query checks skipped")
    sys.exit(1 if failures else 77)
check(r.returncode == 0 and r.stdout.count("<the>") >= 5 and r.stderr == "",
      f"zel-query concordance: {r.returncode} {r.stdout!r} {r.stderr!r}")
r = run([QUERY, "-r", REGISTRY, "-D", "SAMPLE_EN", "-E", "ZEL_E2E_QUERY"],
        env=dict(os.environ, ZEL_E2E_QUERY='[lemma="boat"];'))
check(r.returncode == 0 and r.stdout.count("<boats>") == 2, f"zel-query -E: {r.stdout!r}")
r = run([QUERY, "-r", REGISTRY, "-D", "SAMPLE_EN", '[wrd="the"]'])
check(r.returncode == 1 and len(r.stderr.splitlines()) == 1 and "wrd" in r.stderr
      and r.stdout == "", f"zel-query unknown attribute: {r.stderr!r}")
r = run([ZEL, "-r", REGISTRY], stdin='SAMPLE_EN;\nA = [word="the"];\nsize A;\n')
check("SAMPLE_EN> 32\n" in r.stdout, f"script query: {r.stdout!r}")
# Meet/union, tabular and alignment-constrained queries typed into the shell.
script = ('SAMPLE_EN;\nA = MU(meet [lemma="the"] [pos="NOUN"] s);\nsize A;\n'
          'B = TAB [pos="DET"] {1} [pos="NOUN"];\nsize B;\n'
          'C = [pos="NOUN"] :SAMPLE_DE [lemma="Fischerboot"];\ncat C;\n'
          'D = [pos="NOUN"] :SAMPLE_DE ! [lemma="Fischerboot"];\nsize D;\n')
r = run([ZEL, "-r", REGISTRY], stdin=script)
sizes = [line.split("> ")[-1] for line in r.stdout.splitlines() if line.split("> ")[-1].isdigit()]
check(sizes == ["39", "51", "94"] and r.stdout.count("<fishing>") == 1
      and r.stdout.count("<boats>") == 1 and r.stdout.count("<sunrise>") == 1,
      f"MU, TAB and alignment queries: {r.stdout!r} {r.stderr!r}")

# ---- A corpus big enough for queries that run for a long time.
big_registry = os.path.join(WORK, "big-registry")
os.makedirs(big_registry, exist_ok=True)
vrt = os.path.join(WORK, "big.vrt")
with open(vrt, "w") as f:
    for n in range(200000):
        f.write("<s>\n" + "".join(f"w{(n * 7 + t * 13) % 1000}\n" for t in range(10)) + "</s>\n")
r = run([ENCODE, "--quiet", "--corpus", "big", "--data", os.path.join(WORK, "big-data"),
         "--registry", big_registry, "--structure", "s", vrt])
check(r.returncode == 0, f"encoding the big corpus: {r.stderr!r}")


def cpu_time(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


# Ctrl-C stops a running query, twice in a row (the handler is back after
# the first), and the shell goes on.
PROMPT = "BIG> "
LONG = 'A = [] []* [word="nowhere" | word="w999"] within 5000;\n'
s = Session(big_registry)
s.send("BIG;\n")
check(s.expect(PROMPT), "big: prompt")
for attempt in (1, 2):
    s.drain()
    s.send(LONG)
    before = cpu_time(s.pid)
    time.sleep(1)
    check(cpu_time(s.pid) - before > 20, f"big: query {attempt} runs")
    started = time.time()
    s.send("\x03")
    check(s.expect("Aborting evaluation") and s.expect(PROMPT, 10) and time.time() - started < 10,
          f"big: Ctrl-C {attempt} stops the query {s.seen!r}")
s.drain()
pairs = sum((n * 7 + t * 13) % 1000 == 7 for n in range(200000) for t in range(9))
s.send('B = [word="w7"] [word="w20"];\nsize B;\n')
check(s.expect(f"\n{pairs}\r\n") and s.expect(PROMPT), f"big: a query after the interrupts {s.seen!r}")
s.send("exit\n")
check(s.close() == 0, "big: exit")

# A concordance of two million lines (wide ones: printing them all takes
# half a minute) into a pipe that is closed after the first line: the
# query tool stops at once, without an error message.
p = subprocess.Popen([QUERY, "-r", big_registry, "-D", "BIG", "-W", "300", "[]"],
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
first = p.stdout.readline()
p.stdout.close()
closed = time.time()
try:
    status = p.wait(timeout=20)
except subprocess.TimeoutExpired:
    p.kill()
    status = p.wait()
took = time.time() - closed
err = p.stderr.read().decode()
check(first.startswith(b"        0:") and took < 2, f"big: closed pipe: {first!r}, {took:.1f} s")
check(status in (0, 1) and err == "", f"big: closed pipe: status {status}, stderr {err!r}")

sys.exit(1 if failures else 0)
