"""The engine, the corpora and their data, commands, errors and interrupts."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import zel
from conftest import SLOW_QUERY, TEST_REGISTRY, run_python


def test_one_engine_per_process(engine, registry, local_dir):
    assert zel.Engine(registry=registry, local_dir=local_dir) is engine
    with pytest.raises(zel.ZelError, match="one engine per process"):
        zel.Engine(registry=TEST_REGISTRY)


def test_corpora_are_the_registry_files(engine):
    names = set(engine.corpora())
    expected = {f.upper() for f in os.listdir(TEST_REGISTRY)} | {"SAMPLE_EN", "SAMPLE_DE", "LARGE"}
    assert names == expected


def test_corpus_description(mini, engine):
    assert (mini.size, len(mini), mini.charset, mini.full_name) == (23, 23, "utf8",
                                                                     "Mini test corpus")
    assert mini.attributes == ["word", "lemma", "pos"]
    assert mini.structures == ["text", "text_id", "text_lang", "p", "s", "s_id"]
    assert mini.annotated_structures == ["text_id", "text_lang", "s_id"]
    assert engine.corpus("PAR_EN").alignments == ["par_de"]
    assert engine["mini"] == mini


def test_tokens(mini, engine):
    t = mini.tokens(17, 20)
    assert list(t.index) == [17, 18, 19]
    assert t.to_dict("list") == {"word": [".", "Le", "café"], "lemma": [".", "le", "café"],
                                 "pos": ["PUNCT", "DET", "NOUN"]}
    assert list(mini.tokens(-2, attributes=["pos"])["pos"]) == ["VERB", "PUNCT"]
    assert mini.tokens(5, 5).empty
    # Latin-1 data comes back as text.
    assert " ".join(engine.corpus("LATIN").tokens()["word"]) == "Grüße aus Köln ! Der Bär schläft ."


def test_frequency_list_agrees_with_queries(mini):
    fl = mini.frequency_list("word")
    assert fl["freq"].sum() == mini.size
    assert list(fl["freq"]) == sorted(fl["freq"], reverse=True)
    counts = dict(zip(fl["word"], fl["freq"]))
    assert counts["café"] == 2 and counts["."] == 4 and counts["The"] == 2
    for word in ["café", "tea", "Zoë"]:
        assert len(mini.query(f'[word="{word}"]')) == counts[word]


def test_run_returns_the_output_and_keeps_it_off_stdout(engine, mini, capfd):
    mini.query('[word="café"]', name="Cafe")
    out = engine.run("size Cafe;", corpus=mini)
    assert out.strip() == "2"
    assert capfd.readouterr().out == ""


def test_messages_of_a_command_that_succeeds_become_warnings(engine, mini, capfd):
    with pytest.warns(zel.ZelWarning, match="System corpora can't be duplicated"):
        assert engine.run("Copy = MINI;", corpus=mini) == ""
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("call, code, message", [
    (lambda e, m: e.corpus("NOPE"), 1282, "NOPE"),
    (lambda e, m: m.tokens(attributes=["nope"]), 1025, "nope"),
    (lambda e, m: m.frequency_list("s"), 1025, "s"),
    (lambda e, m: m.query("[word="), 1287, "syntax error"),
    # The query lock lets nothing but a query through.
    (lambda e, m: m.query("cat Cafe"), 1287, ""),
    (lambda e, m: m.query('[word="a"]', name="no such name"), 516, "no such name"),
    (lambda e, m: e.run("frobnicate;"), 1287, ""),
    (lambda e, m: m.query('[word="a"]').freq("word", field="nofield"), 1283, "nofield"),
    (lambda e, m: m.query('[word="a"]').freq("word", field="target"), 1281, "target"),
    (lambda e, m: m.query('[word="a"]').concordance(structures=["s"]), 1026, "s"),
    (lambda e, m: m.query('[word="a"]').collocations(window=-1), 1027, "negative"),
    (lambda e, m: e.subcorpus("MINI:Nothing"), 1282, "MINI:Nothing"),
])
def test_errors_carry_the_engine_message_and_code(engine, mini, call, code, message):
    with pytest.raises(zel.ZelError, match=message) as failure:
        call(engine, mini)
    assert failure.value.code == code
    # The engine goes on working after each failure.
    assert len(mini.query('[word="tea"]')) == 2


def test_interrupt_from_another_thread_while_python_runs(engine):
    large = engine.corpus("LARGE")
    outcome = {}

    def run_slow_query():
        try:
            large.query(SLOW_QUERY)
            outcome["result"] = "finished"
        except KeyboardInterrupt:
            outcome["result"] = "interrupted"

    worker = threading.Thread(target=run_slow_query)
    worker.start()
    # The query runs without the GIL: this thread keeps going.
    ticks, deadline = 0, time.monotonic() + 0.3
    while time.monotonic() < deadline:
        ticks += 1
    # A call clears interrupts asked for before it started: ask until it stops.
    while worker.is_alive():
        engine.interrupt()
        worker.join(0.05)
    assert ticks > 1000
    assert outcome["result"] == "interrupted"
    assert len(large.query('[word="w1"] [word="w2"]')) > 0


def test_ctrl_c_stops_a_long_query(registry):
    code = f"""
import sys, zel
large = zel.Engine(registry={registry!r}).corpus("LARGE")
print("ready", flush=True)
try:
    large.query({SLOW_QUERY!r})
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
print(len(large.query('[word="w1"] [word="w2"]')) > 0)
"""
    # On one thread: spread over every core the query may end before the signal.
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                             env={**os.environ, "ZEL_THREADS": "1"})
    assert child.stdout.readline().strip() == "ready"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=60)
    assert out.split() == ["interrupted", "True"]
    assert child.returncode == 0
