"""The JSON API against the package's own results."""

import csv
import io
import os
import re
import time
from concurrent.futures import ThreadPoolExecutor

import httpx
import pytest

from conftest import SLOW_QUERY, TIME_LIMIT

NOUNS = ("SAMPLE_EN", '[pos="NOUN"]')


def all_lines(server, result_id, count, **params):
    lines, start = [], 0
    while True:
        page = server.client.get(f"/api/results/{result_id}/lines",
                                 params={"start": start, "count": count, **params}).json()
        if not page["lines"]:
            return page["size"], lines
        assert page["start"] == start
        lines += page["lines"]
        start += len(page["lines"])


def test_corpora_list_names_attributes_and_structures(server, engine):
    listed = {c["name"]: c for c in server.client.get("/api/corpora").json()}
    assert set(listed) == {n.upper() for n in engine.corpora()}
    par = engine.corpus("PAR_EN")
    assert listed["PAR_EN"]["attributes"] == par.attributes
    assert listed["PAR_EN"]["annotated_structures"] == par.annotated_structures
    assert listed["PAR_EN"]["alignments"] == ["par_de"]
    assert server.client.get("/api/corpora/par_en").json() == listed["PAR_EN"]


def test_paging_gives_every_line_of_the_result_once(server, engine):
    result = server.query(*NOUNS)
    sub = engine.corpus(NOUNS[0]).query(NOUNS[1])
    assert result["size"] == len(sub) > 20
    size, lines = all_lines(server, result["id"], 13, context=2, attributes="word,pos",
                            structures="s_id")
    assert size == len(lines) == len(sub)
    assert [l["number"] for l in lines] == list(range(size))
    assert [l["match_position"] for l in lines] == list(sub.ranges.match)
    conc = sub.concordance(context=2, attributes=["word", "pos"], structures=["s_id"])
    for line, (_, row) in zip(lines, conc.iterrows()):
        for side in ("left", "match", "right"):
            assert " ".join("/".join(t["values"]) for t in line[side]) == row[side]
        assert line["structures"]["s_id"] == row["s_id"]
    past = server.client.get(f"/api/results/{result['id']}/lines", params={"start": 10**6})
    assert past.status_code == 200 and past.json()["lines"] == []


@pytest.mark.parametrize("request_body, field, end, descending", [
    ({"side": "left"}, "match[-1]", "match[-50]", False),
    ({"side": "right", "descending": True}, "matchend[1]", "matchend[50]", True),
    ({"attribute": "lemma", "start": "match", "end": "matchend"}, "match", "matchend", False),
])
def test_sort_makes_a_sorted_copy(server, engine, request_body, field, end, descending):
    result = server.query(*NOUNS)
    r = server.client.post(f"/api/results/{result['id']}/sort", json=request_body)
    assert r.status_code == 200, r.text
    sorted_id = r.json()["id"]
    assert sorted_id != result["id"]
    sub = engine.corpus(NOUNS[0]).query(NOUNS[1])
    sub.sort(request_body.get("attribute", "word"), field=field, end=end, descending=descending)
    _, lines = all_lines(server, sorted_id, 50)
    assert [l["match_position"] for l in lines] == list(sub.ranges.match)
    _, original = all_lines(server, result["id"], 50)
    assert [l["number"] for l in original] == sorted(l["number"] for l in original)
    assert [l["match_position"] for l in original] == sorted(l["match_position"] for l in original)


def table(server, result_id, what, **params):
    r = server.client.get(f"/api/results/{result_id}/{what}", params=params)
    assert r.status_code == 200, r.text
    return r.json()


def test_freq_collocations_and_keywords_equal_the_package(server, engine):
    pairs = ("SAMPLE_EN", '[pos="ADJ"] [pos="NOUN"]')
    result = server.query(*pairs)
    sub = engine.corpus(pairs[0]).query(pairs[1])
    cases = [
        ("freq", {"attribute": "lemma", "field": "matchend"}, sub.freq("lemma", field="matchend")),
        ("freq", {"attribute": "word", "second": "pos", "second_field": "matchend"},
         sub.freq("word", second=("pos", "matchend"))),
        ("collocations", {"attribute": "lemma", "window": 3, "within": "s",
                          "sort_by": "log_dice"},
         sub.collocations("lemma", window=3, within="s", sort_by="log_dice")),
        ("keywords", {"attribute": "lemma"}, sub.keywords(attribute="lemma")),
    ]
    for what, params, expected in cases:
        got = table(server, result["id"], what, limit=1000, **params)
        assert got["columns"] == list(expected.columns)
        assert got["total_rows"] == len(expected)
        assert got["rows"] == [list(r) for r in expected.itertuples(index=False, name=None)]
    limited = table(server, result["id"], "freq", attribute="word", limit=2)
    assert len(limited["rows"]) == 2 and limited["total_rows"] > 2


def test_aligned_regions_of_a_page(server):
    result = server.query("PAR_EN", '[pos="NOUN"]')
    got = table(server, result["id"], "aligned", alignment="PAR_DE", start=0, count=5)
    assert [l["text"] for l in got["lines"]] == ["Guten Morgen .", "Der Zug hat Verspätung ."]
    second = table(server, result["id"], "aligned", alignment="par_de", start=1, count=5)
    assert [(l["number"], l["text"]) for l in second["lines"]] == [(1, "Der Zug hat Verspätung .")]


@pytest.mark.parametrize("format", ["tsv", "csv"])
def test_export_equals_the_full_dump(server, engine, format):
    result = server.query(*NOUNS)
    r = server.client.get(f"/api/results/{result['id']}/export",
                          params={"format": format, "context": 3})
    assert r.status_code == 200
    if format == "tsv":
        rows = [line.split("\t") for line in r.text.split("\n")[:-1]]
    else:
        rows = list(csv.reader(io.StringIO(r.text)))
    assert rows[0] == ["number", "match_position", "matchend_position", "left", "match", "right"]
    conc = engine.corpus(NOUNS[0]).query(NOUNS[1]).concordance(context=3)
    assert rows[1:] == [[str(n), str(r.match_position), str(r.matchend_position), r.left,
                         r.match, r.right] for n, r in zip(conc.index, conc.itertuples())]


def peak_memory(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1)) * 1024


def test_export_of_a_million_hits_streams_in_bounded_memory(server):
    result = server.query("LARGE", "[]")
    assert result["size"] == 1_000_000
    before = {pid: peak_memory(pid) for pid in server.workers()}
    lines, started = 0, time.time()
    with server.client.stream("GET", f"/api/results/{result['id']}/export",
                              params={"context": 2}) as r:
        assert r.status_code == 200
        for chunk in r.iter_bytes():
            lines += chunk.count(b"\n")
    assert lines == 1_000_001
    if "asan" not in os.environ.get("LD_PRELOAD", ""):
        # (A sanitizer's quarantine keeps freed memory: no figure to watch there.)
        growth = max(peak_memory(pid) - before[pid] for pid in before)
        assert growth < 100 * 2**20, f"peak memory grew by {growth} bytes"
    print(f"exported {lines / (time.time() - started):.0f} lines/s")


def test_time_limit_stops_a_slow_query_and_the_worker_goes_on(server):
    started = time.time()
    r = server.client.post("/api/query", json={"corpus": "LARGE", "query": SLOW_QUERY})
    assert r.status_code == 408
    assert "time limit" in r.json()["detail"]
    assert time.time() - started < TIME_LIMIT + 5
    for _ in range(4):
        assert server.query("LARGE", '[word="w1"]')["size"] > 0


def test_every_worker_pages_a_result_any_worker_made(server):
    result = server.query(*NOUNS)

    def page(_):
        # A connection of its own, so that either worker may take it.
        with httpx.Client(base_url=server.url, timeout=60) as client:
            r = client.get(f"/api/results/{result['id']}/lines", params={"start": 10, "count": 5})
        assert r.status_code == 200, r.text
        return r.headers["X-Zel-Worker"], r.json()["lines"]

    seen = {}
    with ThreadPoolExecutor(8) as pool:
        for _ in range(10):
            for worker, lines in pool.map(page, range(16)):
                seen.setdefault(worker, lines)
            if len(seen) == 2:
                break
    assert len(seen) == 2, "one worker answered every request"
    first, second = seen.values()
    assert first == second and len(first) == 5


def test_results_are_saved_under_generated_names_only(server):
    result = server.query(*NOUNS)
    name = result["id"].split(".")[1]
    assert f"SAMPLE_EN:{name}" in os.listdir(server.results)
    assert all(re.match(r"^[A-Z_]+:R[0-9a-f]{24}$", f) for f in os.listdir(server.results))


def test_bad_input_gets_a_clear_error(server):
    result = server.query(*NOUNS)
    rid = result["id"]
    post = server.client.post
    get = server.client.get
    cases = [
        (post("/api/query", json={"corpus": "SAMPLE_EN", "query": "[wrd=\"a\"]"}), 400,
         "neither a positional"),
        (post("/api/query", json={"corpus": "SAMPLE_EN", "query": '[word="a"]; exec "ls"'}), 400,
         "Multiple commands"),
        (post("/api/query", json={"corpus": "NO_SUCH", "query": "[]"}), 404, "no corpus"),
        (post("/api/query", json={"corpus": "SAMPLE_EN", "query": "a" * 5000}), 422, None),
        (post("/api/query", content=b"{" + b" " * 20000 + b"}",
              headers={"Content-Type": "application/json"}), 413, None),
        (get(f"/api/results/{rid}/lines", params={"count": 10**6}), 422, None),
        (get(f"/api/results/{rid}/lines", params={"attributes": "nope"}), 400, "no attribute"),
        (get(f"/api/results/{rid}/freq", params={"field": "elsewhere"}), 400, "field"),
        (get(f"/api/results/{rid}/collocations", params={"sort_by": "x"}), 400, "sort_by"),
        (get(f"/api/results/{rid}/aligned", params={"alignment": "x"}), 400, "no alignment"),
        (post(f"/api/results/{rid}/sort", json={"start": "match; exec"}), 400, "key position"),
        (get("/api/results/SAMPLE_EN.R" + "0" * 24 + "/lines"), 404, "expired"),
        (get(f"/api/results/{rid[:-1]}{'0' if rid[-1] != '0' else '1'}"), 404, "no such result"),
        (get("/api/results/SAMPLE_EN:Py1"), 404, "no such result"),
        (get("/api/results/..%2F..%2Fetc%2Fpasswd/lines"), 404, None),
        (get("/static/..%2Fweb.py"), 404, None),
    ]
    for response, status, message in cases:
        assert response.status_code == status, (response.request.url, response.text)
        if message:
            assert message in response.json()["detail"], response.text


def test_syntax_error_gives_the_position_in_the_query(server):
    r = server.client.post("/api/query", json={"corpus": "SAMPLE_EN", "query": '[pos="NOUN"'})
    assert r.status_code == 400
    body = r.json()
    assert "syntax error" in body["detail"] and body["code"] == 1287
    assert body["position"] == len('[pos="NOUN"')
    assert "R" not in body["detail"].split("  ")[-1][:2]  # no assignment in the message


def test_page_and_api_description_are_served_from_the_app(server):
    page = server.client.get("/")
    assert page.status_code == 200 and 'id="query"' in page.text
    for name in ("app.js", "style.css"):
        text = server.client.get(f"/static/{name}").text
        assert not re.search(r"(https?:)?//[a-z0-9.-]+\.[a-z]{2,}/", text), name
    assert not re.search(r"https?://", page.text)
    spec = server.client.get("/openapi.json").json()
    assert {"/api/corpora", "/api/query", "/api/results/{result_id}/lines",
            "/api/results/{result_id}/export"} <= set(spec["paths"])
