"""Timings of the Python package on the benchmark corpus.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py REGISTRY [CORPUS]

REGISTRY is a registry directory with the corpus that scripts/bench encodes
(default corpus BENCH; scripts/bench leaves it under
${XDG_CACHE_HOME:-$HOME/.cache}/zel-bench/gen1-<tokens>-seed1/registry).
Each figure is the best of three wall-clock runs; the match counts scale
with the corpus, so the targets (stated for 100 million tokens) are scaled
by its size. Prints one Markdown table.
"""

import os
import sys
import tempfile
import time

import zel


def best_of(f, runs=3):
    best, value = float("inf"), None
    for _ in range(runs):
        start = time.perf_counter()
        value = f()
        best = min(best, time.perf_counter() - start)
    return best, value


def main():
    registry = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) > 2 else "BENCH"
    local = tempfile.mkdtemp(prefix="zel-python-bench-")
    engine = zel.Engine(registry=registry, local_dir=local)
    corpus = engine.corpus(name)
    n = corpus.size
    scale = n / 100e6
    rows = []

    def row(what, seconds, target, note=""):
        rows.append((what, seconds, target, note))

    # Concordance of 100,000 lines (a fixed count, whatever the size).
    common = corpus.query('[pos="DT"]', name="Common")
    seconds, df = best_of(lambda: common.concordance(context=5, stop=100_000))
    row(f"concordance, {len(df):,} lines, 5 tokens each side", seconds, 0.5)

    # ranges of a match per token.
    every = corpus.query("[]", name="Every")
    seconds, r = best_of(lambda: every.ranges)
    row(f"ranges, {len(r.match):,} matches", seconds, 0.050 * len(r.match) / 10e6,
        "target 50 ms per 10 M matches")

    # freq by lemma against the interpreter's group command on the same matches.
    nouns = corpus.query('[pos="NN.*|VB.*"]', name="Nouns")
    seconds, _ = best_of(lambda: nouns.freq("lemma"))
    baseline, _ = best_of(lambda: engine.run('group Nouns match lemma > "/dev/null";',
                                             corpus=corpus))
    row(f"freq by lemma, {len(nouns):,} matches", seconds, 1.2 * baseline,
        f"group command from C: {baseline:.3f} s (target 1.2 x)")

    # Collocations of a frequent node, 5 tokens each side.
    node = corpus.query('[pos="IN"]', name="Node")
    seconds, _ = best_of(lambda: node.collocations(window=5))
    row(f"collocations, {len(node):,} nodes, window 5", seconds, 1.0 * len(node) / 1e6,
        "target 1 s per million nodes")

    # Keywords of the first half against the second.
    halves = []
    for label, first, last in (("First", 0, n // 2 - 1), ("Second", n // 2, n - 1)):
        path = os.path.join(local, label)
        with open(path, "w") as f:
            f.write(f"{first}\t{last}\n")
        engine.run(f'undump {label} < "{path}";', corpus=corpus)
        halves.append(engine.subcorpus(f"{name}:{label}"))
    seconds, _ = best_of(lambda: halves[0].keywords(halves[1]))
    row(f"keywords, halves of {n // 2:,} tokens", seconds, 1.0 * scale,
        "target 1 s for 50 M-token halves")

    print(f"Corpus {name}: {n:,} tokens (targets scaled to its size where they depend on it)\n")
    print("| operation | time (s) | target (s) | |")
    print("|---|---:|---:|---|")
    for what, seconds, target, note in rows:
        mark = "ok" if seconds <= target else "MISSED"
        print(f"| {what} | {seconds:.3f} | {target:.3f} | {mark} {note} |")


if __name__ == "__main__":
    main()
