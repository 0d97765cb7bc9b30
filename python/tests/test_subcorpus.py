"""Query results against the same operations through the interpreter."""

import os

import numpy as np
import pytest

import zel
from conftest import cat_lines

QUERIES = [
    ("MINI", '[pos="NOUN"]'),
    ("MINI", '[pos="DET"] [pos="NOUN"]'),
    ("MINI", '@[pos="DET"] []{0,3} [word="tea"]'),
    ("MINI", '[word="nothing"]'),
    ("RAND", '[pos="ADJ"]+ [pos="NOUN"]'),
    ("SAMPLE_EN", '[lemma="the"] []'),
]


def dump(engine, sub):
    """The engine's own dump of the ranges: one row match, matchend, target, keyword."""
    out = engine.run(f"dump {sub.name};", corpus=sub.corpus)
    rows = [list(map(int, line.split("\t"))) for line in out.split("\n") if line]
    return np.array(rows, dtype=np.int32).reshape(-1, 4)


@pytest.mark.parametrize("corpus, query", QUERIES)
def test_ranges_agree_with_dump(engine, corpus, query):
    sub = engine.corpus(corpus).query(query)
    r = sub.ranges
    assert all(a.dtype == np.int32 for a in r)
    np.testing.assert_array_equal(np.column_stack(r).reshape(-1, 4), dump(engine, sub))
    assert len(sub) == len(r.match)


def test_unsorted_ranges_are_views_of_one_array(mini):
    r = mini.query('[pos="NOUN"]').ranges
    assert r.match.base is not None and r.match.base is r.matchend.base


def expected_cat_line(row, structures):
    prefix = "".join(f"<{s} {row[s]}>" for s in structures) + (": " if structures else "")
    return prefix + " ".join(part for part in (row["left"], f"<{row['match']}>", row["right"])
                             if part)


@pytest.mark.parametrize("corpus, query", QUERIES)
@pytest.mark.parametrize("context, attributes, structures", [
    (3, ["word"], []),
    (1, ["word", "pos"], ["s_id"]),
    (0, ["lemma"], ["text_id", "s_id"]),
    ((1, "s"), ["word"], []),
    ((2, "s"), ["word"], ["s_id"]),
    ((1, "p"), ["word", "lemma"], []),
])
def test_concordance_equals_cat(engine, corpus, query, context, attributes, structures):
    c = engine.corpus(corpus)
    unit = [] if isinstance(context, int) else [context[1]]
    if not set(structures) <= set(c.annotated_structures) or not set(unit) <= set(c.structures):
        pytest.skip("structure not in this corpus")
    sub = c.query(query)
    lines = cat_lines(engine, sub, [
        f"set Context {context} words;" if isinstance(context, int) else
        f"set Context {context[0]} {context[1]};", "show -cpos -word -lemma -pos;",
        "show " + " ".join(f"+{a}" for a in attributes) + ";",
        f'set PrintStructures "{",".join(structures)}";'])
    df = sub.concordance(context=context, attributes=attributes, structures=structures)
    assert [expected_cat_line(row, structures) for _, row in df.iterrows()] == lines
    r = sub.ranges
    np.testing.assert_array_equal(df["match_position"], r.match)
    np.testing.assert_array_equal(df["matchend_position"], r.matchend)
    np.testing.assert_array_equal(df["target_position"], r.target)


def test_concordance_slices_and_asymmetric_context(mini):
    sub = mini.query('[pos="NOUN"]')
    df = sub.concordance(context=(2, 0), start=1, stop=3)
    assert list(df.index) == [1, 2]
    assert list(df["left"]) == ["drinks a", "brûlée &"]
    assert list(df["right"]) == ["", ""]
    assert len(sub.concordance(start=-1)) == 1
    widest = sub.concordance(context=2**31 - 1, stop=1)
    assert (widest["left"][0], widest["right"][0]) == ("The", " ".join(mini.tokens(2)["word"]))
    assert sub.collocations(window=2**31 - 1).attrs["window_size"] == mini.size - len(sub)


def group_rows(engine, sub, command):
    """The rows of a group command's table: (values..., frequency)."""
    out = engine.run(command, corpus=sub.corpus)
    rows, previous = [], None
    for line in out.split("\n"):
        if not line.strip() or line.startswith("#"):
            continue
        values, freq = line.rsplit("\t", 1)
        cells = values.split()
        if len(cells) == 1 and previous is not None:  # a repeated first column is blank
            cells = [previous] + cells
        previous = cells[0]
        rows.append((*cells, int(freq)))
    return rows


@pytest.mark.parametrize("corpus, query", QUERIES[:3] + QUERIES[4:])
def test_freq_equals_group(engine, corpus, query):
    sub = engine.corpus(corpus).query(query)
    one = sub.freq("word")
    assert [r[1:] for r in group_rows(engine, sub, f"group {sub.name} match word;")] == \
        list(zip(one["word"], one["freq"]))
    two = sub.freq("pos", second=("lemma", "matchend"))
    assert group_rows(engine, sub, f"group {sub.name} match pos by matchend lemma;") == \
        list(zip(two["lemma"], two["pos"], two["freq"]))


def test_freq_cutoff_and_target(mini):
    sub = mini.query('@[pos="DET"] []{0,3} [word="tea"]')
    assert sub.freq("word", field="target").to_dict("list") == {"word": ["The", "a"],
                                                                "freq": [1, 1]}
    nouns = mini.query('[pos="NOUN"]')
    assert list(nouns.freq("word", cutoff=2)["word"]) == ["café", "tea"]


@pytest.mark.parametrize("options, words", [
    ({}, ["café", "café", "crème", "tea", "tea"]),
    ({"descending": True}, ["tea", "tea", "crème", "café", "café"]),
    ({"field": "matchend", "end": "matchend", "reverse": True}, None),
    ({"attribute": "pos", "ignore_case": True, "ignore_diacritics": True}, None),
])
def test_sort_orders_ranges_concordance_and_dump_alike(engine, mini, options, words):
    sub = mini.query('[pos="NOUN"] []')
    assert sub.sort(**options) is sub
    np.testing.assert_array_equal(np.column_stack(sub.ranges), dump(engine, sub))
    df = sub.concordance(context=0)
    if words is not None:
        assert [m.split()[0] for m in df["match"]] == words
    cat = cat_lines(engine, sub, ["set Context 0 words;", "show -cpos -lemma -pos +word;",
                                  'set PrintStructures "";'])
    assert [f"<{m}>" for m in df["match"]] == cat


def test_cut_keeps_the_lines_asked_for(mini):
    sub = mini.query('[pos="NOUN"]')
    assert list(sub.cut(1, 3).ranges.match) == [8, 11]
    assert list(mini.query('[pos="NOUN"]').cut(2).ranges.match) == [1, 8]
    with pytest.raises(ValueError):
        sub.cut(2, 2)


def spans(sub):
    r = sub.ranges
    return set(zip(r.match.tolist(), r.matchend.tolist()))


def test_set_operations(mini):
    nouns = mini.query('[pos="NOUN"]')
    cafe_tea = mini.query('[word="café|tea|The"]')
    assert spans(nouns | cafe_tea) == spans(nouns) | spans(cafe_tea)
    assert spans(nouns & cafe_tea) == spans(nouns) & spans(cafe_tea)
    assert spans(nouns - cafe_tea) == spans(nouns) - spans(cafe_tea)
    named = nouns.union(cafe_tea, name="Both")
    assert named.spec == "MINI:Both" and len(named) == 7
    with pytest.raises(ValueError):
        nouns | nouns.engine.corpus("RAND").query('[pos="NOUN"]')


def test_query_within_a_subcorpus(mini):
    french = mini.query('<text_lang="fr"> []* </text>', name="French")
    assert list(french.query('[word="café"]').ranges.match) == [19]


def test_save_and_drop(engine, mini, local_dir):
    sub = mini.query('[word="tea"]', name="Kept")
    sub.save()
    assert any("Kept" in name for _, _, files in os.walk(local_dir) for name in files)
    sub.drop()
    with pytest.raises(zel.ZelError):
        len(sub)


def test_queries_and_results_in_the_corpus_charset(engine):
    latin = engine.corpus("LATIN")
    assert latin.charset == "latin1"
    sub = latin.query('[word="Köln|Bär"]')
    assert list(sub.concordance(context=1)["match"]) == ["Köln", "Bär"]
    assert list(sub.freq("lemma")["lemma"]) == ["Köln", "Bär"]
    with pytest.raises(UnicodeEncodeError):
        latin.query('[word="Zoë€"]')
