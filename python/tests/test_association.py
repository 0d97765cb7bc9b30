"""Collocations and keywords against hand computations on MINI.

MINI has 23 tokens; "tea" is at 11 and 14, in the sentences 5-12 and 13-17."""

import math
import os
import subprocess

import pytest

from conftest import BUILD, TEST_REGISTRY
from zel import _zel


def row(df, column, value):
    rows = df[df[column] == value]
    assert len(rows) == 1
    return rows.iloc[0]


def test_contingency_table_scores():
    # O11 10 in a window span of 100, collocate frequency 50, node 20, N 10000:
    # E11 = 100 * 50 / 10000 = 0.5; O12 = 90, O21 = 40, O22 = 9860 against
    # E12 = 99.5, E21 = 49.5, E22 = 9850.5.
    s = _zel.scores(10, 100, 50, 20, 10000)
    expected = {"expected": 0.5, "log_likelihood": 43.813712, "mi": 4.321928,
                "mi3": 10.965784, "t_score": 3.004164, "z_score": 13.435029,
                "dice": 2 / 7, "log_dice": 12.192645}
    assert s == pytest.approx(expected, rel=1e-6)
    # The published form of logDice.
    assert s["log_dice"] == pytest.approx(14 + math.log2(2 * 10 / (20 + 50)))
    # Never seen together: no MI, no t-score.
    zero = _zel.scores(0, 100, 50, 20, 10000)
    assert math.isnan(zero["mi"]) and math.isnan(zero["t_score"])
    assert zero["z_score"] == pytest.approx(-0.5 / math.sqrt(0.5))


def test_collocations_of_tea_in_a_window_of_one(mini):
    df = mini.query('[word="tea"]').collocations(window=1)
    # Windows {10, 12} and {13, 15}: &, ., The, is, once each.
    assert df.attrs == {"window_size": 4, "node_frequency": 2, "corpus_size": 23}
    assert sorted(df["word"]) == ["&", ".", "The", "is"]
    dot = row(df, "word", ".")
    # f(.) = 4: E11 = 4 * 4 / 23; O12 = 3, O21 = 3, O22 = 16.
    assert dict(dot[["observed", "frequency"]]) == {"observed": 1, "frequency": 4}
    assert dot["expected"] == pytest.approx(16 / 23)
    assert dot["log_likelihood"] == pytest.approx(0.180848, rel=1e-5)
    assert dot["mi"] == pytest.approx(0.523562, rel=1e-5)
    assert dot["t_score"] == pytest.approx(0.304348, rel=1e-5)
    assert dot["z_score"] == pytest.approx(0.364900, rel=1e-5)
    assert dot["log_dice"] == pytest.approx(12.415037, rel=1e-6)
    assert list(df["log_likelihood"]) == sorted(df["log_likelihood"], reverse=True)


@pytest.mark.parametrize("window, within, span", [
    # 6..10, 12..16 and 9..13, 15..19: shared positions count once, nodes never.
    (5, None, 12),
    # Clipped to the sentences 5-12 and 13-17.
    (5, "s", 10),
    ((0, 2), None, 4),
    ((2, 0), "s", 3),
])
def test_window_span(mini, window, within, span):
    df = mini.query('[word="tea"]').collocations(window=window, within=within)
    assert df.attrs["window_size"] == span
    assert df["observed"].sum() == span


def test_collocation_thresholds_and_attribute(mini):
    sub = mini.query('[word="tea"]')
    assert list(sub.collocations(window=5, min_freq=2)["word"]) == ["."]
    assert set(sub.collocations(window=5, min_collocate_freq=3)["word"]) == {"."}
    pos = sub.collocations(attribute="pos", window=1, sort_by="observed")
    assert set(pos["pos"]) == {"CCONJ", "PUNCT", "DET", "AUX"}
    for column in ["nothing", "word"]:
        with pytest.raises(ValueError, match="cannot sort by"):
            sub.collocations(sort_by=column)


def test_keywords_of_a_subcorpus(mini):
    french = mini.query('<text_lang="fr"> []* </text>')  # 18-22, 5 tokens
    df = french.keywords()
    assert df.attrs == {"size": 5, "reference_size": 23}
    cafe = row(df, "word", "café")
    # fa 1 of 5, fb 2 of 23: Ea = 5 * 3 / 28, Eb = 23 * 3 / 28.
    assert (cafe["frequency"], cafe["reference_frequency"]) == (1, 2)
    assert cafe["log_likelihood"] == pytest.approx(0.413289, rel=1e-5)
    assert cafe["percent_diff"] == pytest.approx(130.0)
    assert cafe["simple_maths"] == pytest.approx(2.299985, rel=1e-6)
    assert row(french.keywords(smoothing=100), "word", "café")["simple_maths"] == \
        pytest.approx((2e5 + 100) / (2e6 / 23 + 100))


def test_overlapping_ranges_count_once(mini):
    pairs = mini.query('[] []')  # 0-1, 1-2, ...: every position but none twice
    assert pairs.keywords().attrs["size"] == 23


def test_keywords_against_another_corpus(engine, mini):
    same = mini.keywords(engine.corpus("MINI_C"))
    assert (same["log_likelihood"] == 0).all() and (same["simple_maths"] == 1).all()
    latin = mini.keywords(engine.corpus("LATIN"), min_freq=2)
    dot = row(latin, "word", ".")  # 4 of 23 against 1 of 8
    assert dot["reference_frequency"] == 1
    assert dot["log_likelihood"] == pytest.approx(0.093011, rel=1e-5)
    assert dot["percent_diff"] == pytest.approx(39.130435, rel=1e-6)
    assert math.isinf(row(latin, "word", "café")["percent_diff"])
    assert latin["frequency"].min() == 2


def test_collocates_tool_prints_the_same_table(engine):
    tool = os.environ.get("ZEL_COLLOCATES", os.path.join(BUILD, "tools/zel-collocates"))
    query = '[pos="NOUN"]'
    out = subprocess.run([tool, "-r", TEST_REGISTRY, "-D", "RAND", "--window", "3", "--within",
                          "s", "--sort", "log_dice", "--attribute", "lemma", query],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    header, rows = out[0].split("\t"), [line.split("\t") for line in out[1:-2]]
    assert header[:3] == ["lemma", "observed", "expected"]
    df = engine.corpus("RAND").query(query).collocations(attribute="lemma", window=3, within="s",
                                                         sort_by="log_dice")
    assert [r[0] for r in rows] == list(df["lemma"])
    assert [int(r[1]) for r in rows] == list(df["observed"])
    assert [float(r[-1]) for r in rows] == pytest.approx(list(df["log_dice"]), rel=1e-5)
    assert out[-2] == f"# window span {df.attrs['window_size']}, {df.attrs['node_frequency']} " \
                      f"matches, 361 tokens"
    bad = subprocess.run([tool, "-r", TEST_REGISTRY, "-D", "RAND", "--within", "nope", query],
                         capture_output=True, text=True)
    assert bad.returncode == 1 and "zel-collocates: no structure nope" in bad.stderr
