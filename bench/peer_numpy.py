#!/usr/bin/python3
"""Column-scan peer of the query benchmarks: what a Python user with numpy
would write on the corpus as id arrays.

    peer_numpy.py DATA_DIR WORKLOADS

DATA_DIR holds the uncompressed attribute files (NAME.corpus: big-endian
ids per position, NAME.lexicon: NUL-terminated strings, s.rng: sentence
start and end pairs).  Loading them into native arrays and a str -> id
dictionary is not timed.  WORKLOADS has one tab-separated line per
workload, "ID KIND ARG ...".  For each one this prints
"NUMPY ID COUNT SECONDS" (median of up to three runs) or
"NUMPY ID ERROR REASON".
"""
import re
import statistics
import sys
import time

import numpy as np


class Attribute:
    def __init__(self, data, name):
        self.ids = np.fromfile(f"{data}/{name}.corpus", dtype=">i4").astype(np.int32)
        raw = open(f"{data}/{name}.lexicon", "rb").read().split(b"\0")[:-1]
        self.strings = [s.decode("utf-8") for s in raw]
        self.index = {s: i for i, s in enumerate(self.strings)}

    def mask(self, pattern, flags=0):
        """Boolean lookup table of the ids whose string matches pattern."""
        r = re.compile(pattern, flags)
        m = np.zeros(len(self.strings), dtype=bool)
        m[[i for i, s in enumerate(self.strings) if r.fullmatch(s)]] = True
        return m


def sentences(data, n):
    rng = np.fromfile(f"{data}/s.rng", dtype=">i4").astype(np.int64).reshape(-1, 2)
    starts, ends = rng[:, 0], rng[:, 1]
    opened = np.cumsum(np.bincount(starts, minlength=n + 1))[:n]
    closed = np.cumsum(np.bincount(ends + 1, minlength=n + 1))[:n]
    return np.where(opened > closed, opened - 1, -1)


def main():
    data, workloads = sys.argv[1], sys.argv[2]
    word, lemma, pos = (Attribute(data, a) for a in ("word", "lemma", "pos"))
    n = len(word.ids)
    sent = sentences(data, n)
    arange = np.arange(n)

    def first(pattern, limit):
        hits = np.flatnonzero(pos.mask(pattern)[pos.ids]) if pattern else arange
        return hits[:limit]

    def sort_by_word(positions):
        ids = word.ids[positions]
        uniq, inverse = np.unique(ids, return_inverse=True)
        order = sorted(range(len(uniq)), key=lambda i: word.strings[uniq[i]])
        rank = np.empty(len(uniq), dtype=np.int64)
        rank[order] = np.arange(len(uniq))
        return positions[np.argsort(rank[inverse], kind="stable")]

    def det_adj_noun(det, adj, noun, within):
        is_det = pos.mask(det)[pos.ids]
        is_adj = pos.mask(adj)[pos.ids]
        is_noun = pos.mask(noun)[pos.ids]
        # First position at or after i that is not an adjective.
        next_other = np.minimum.accumulate(np.where(is_adj, n, arange)[::-1])[::-1]
        starts = np.flatnonzero(is_det[:-1])
        ends = next_other[starts + 1]
        keep = ends < n
        starts, ends = starts[keep], ends[keep]
        hit = is_noun[ends]
        if within:
            hit &= (sent[starts] == sent[ends]) & (sent[starts] >= 0)
        return int(np.count_nonzero(hit))

    def run(kind, args):
        if kind == "word":
            return len(np.flatnonzero(word.ids == word.index[args[0]]))
        if kind == "regex_ci":
            return len(np.flatnonzero(word.mask(args[0], re.IGNORECASE)[word.ids]))
        if kind == "lemma_pos":
            a, b = lemma.index[args[0]], pos.index[args[1]]
            return len(np.flatnonzero((lemma.ids == a) & (pos.ids == b)))
        if kind == "sequence":
            a, b = word.index[args[0]], word.index[args[1]]
            return len(np.flatnonzero((word.ids[:-1] == a) & (word.ids[1:] == b)))
        if kind == "det_adj_noun":
            return det_adj_noun(args[0], args[1], args[2], len(args) > 3)
        if kind == "meet":
            a, b = lemma.index[args[0]], lemma.index[args[1]]
            sa = sent[lemma.ids == a]
            sb = np.unique(sent[lemma.ids == b])
            return int(np.count_nonzero(np.isin(sa, sb) & (sa >= 0)))
        if kind == "group":
            positions = first(args[0], n)
            return int(np.count_nonzero(np.bincount(lemma.ids[positions])))
        if kind == "group_all":
            return int(np.count_nonzero(np.bincount(lemma.ids)))
        if kind == "sort":
            return len(sort_by_word(first(args[0], int(args[1]))))
        if kind == "count":
            ids = word.ids[first(args[0], int(args[1]))]
            uniq, counts = np.unique(ids, return_counts=True)
            order = sorted(range(len(uniq)), key=lambda i: (-counts[i], word.strings[uniq[i]]))
            return len(order)
        if kind == "concordance":
            positions, context = first(args[0], int(args[1])), int(args[2])
            strings, ids = word.strings, word.ids
            with open("/dev/null", "w") as out:
                for p in positions.tolist():
                    left = " ".join(strings[i] for i in ids[max(0, p - context):p])
                    right = " ".join(strings[i] for i in ids[p + 1:p + 1 + context])
                    out.write(f"{p}: {left} <{strings[ids[p]]}> {right}\n")
            return len(positions)
        raise ValueError("unknown workload kind " + kind)

    for line in open(workloads, encoding="utf-8"):
        fields = line.rstrip("\n").split("\t")
        name, kind, args = fields[0], fields[1], fields[2:]
        try:
            times = []
            while len(times) < 3 and sum(times) < 1.0:
                t0 = time.perf_counter()
                count = run(kind, args)
                times.append(time.perf_counter() - t0)
            print(f"NUMPY {name} {count} {statistics.median(times):.6f}", flush=True)
        except Exception as e:  # a failed workload is reported, the others still run
            print(f"NUMPY {name} ERROR {type(e).__name__}: {e}", flush=True)


if __name__ == "__main__":
    main()
