"""zel-web: a concordancer in the browser and its JSON API.

The app is a FastAPI application served by uvicorn. Each worker process
has its own engine (the engine's state is process-global); a query result
is saved in the local corpus directory that all workers share, so any
worker can page it. Results are immutable: sorting makes a new result.

Settings come from the environment, which uvicorn's worker processes
inherit (zel-web sets them from its options):

    ZEL_WEB_REGISTRY     registry directories (":"-separated)
    ZEL_WEB_RESULTS      the workers' result directory
    ZEL_WEB_TIME_LIMIT   seconds an engine call may run (default 10)
    ZEL_WEB_RESULT_TTL   seconds a result lives (default 3600)
"""

import argparse
import csv
import io
import os
import re
import secrets
import sys
import tempfile
import threading
import time
from contextlib import contextmanager
from typing import List, Optional

from fastapi import FastAPI, HTTPException, Query, Request
from fastapi.responses import FileResponse, JSONResponse, StreamingResponse
from pydantic import BaseModel, Field

import zel
from zel import _zel

STATIC_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "static")

MAX_QUERY_LENGTH = 4096
MAX_BODY_BYTES = 16384
MAX_PAGE = 500
MAX_CONTEXT = 50
MAX_TABLE_ROWS = 1000
EXPORT_CHUNK = 5000
MAX_RESULTS_IN_MEMORY = 200
FIELDS = ("match", "matchend", "target", "keyword")

# A result id: the corpus, a dot, "R", eight hex digits of the creation time
# and sixteen random hex digits. The part after the dot is the subcorpus's
# name in the engine and, with the corpus, its file name in the results
# directory; both parts are checked against this before they are used.
RESULT_ID = re.compile(r"^([A-Z][A-Z0-9_-]{0,63})\.(R[0-9a-f]{8}[0-9a-f]{16})$")
KEY_POINT = re.compile(r"^(match|matchend|target|keyword)(\[(-?[0-9]{1,2})\])?$")
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_-]{0,63}$")


class TimeLimitExceeded(Exception):
    pass


class QueryError(Exception):
    """The engine's refusal of a query, without the assignment the query was
    wrapped in, and the offset in the query where the parser stopped when
    the message shows it (the text read so far, then "<--")."""

    def __init__(self, error, name, text):
        message = str(error).replace(f"{name} = ", "")
        super().__init__(message)
        self.code = getattr(error, "code", None)
        self.position = None
        marker = message.rfind(" <--")
        gap = message.rfind("  ", 0, marker)
        if marker >= 0 and gap >= 0:
            read = message[gap + 2:marker]
            if not text.startswith(read) and read.endswith(";"):
                read = read[:-1]  # the ";" that ends the command
            if text.startswith(read):
                self.position = len(read)


class Settings:
    def __init__(self):
        self.registry = os.environ.get("ZEL_WEB_REGISTRY")
        self.results = os.environ.get("ZEL_WEB_RESULTS") or os.path.join(
            tempfile.gettempdir(), f"zel-web-{os.getuid()}")
        self.time_limit = float(os.environ.get("ZEL_WEB_TIME_LIMIT", "10"))
        self.ttl = float(os.environ.get("ZEL_WEB_RESULT_TTL", "3600"))


class Worker:
    """The engine of this worker process and the one call it runs at a time.

    Every engine call goes through call(), which holds the worker's lock
    and has a watchdog interrupt the engine once the time limit is past
    (asking again until the call ends: a call clears interrupts asked for
    before it started)."""

    def __init__(self, settings):
        self.settings = settings
        os.makedirs(settings.results, mode=0o700, exist_ok=True)
        self.engine = zel.Engine(registry=settings.registry, local_dir=settings.results)
        self._lock = threading.Lock()
        self._state = threading.Lock()
        self._current = None
        self._loaded = {}  # subcorpus spec -> last use, in this worker's engine
        self._last_sweep = 0.0
        self._corpora = None

    @contextmanager
    def call(self, limit=None):
        limit = self.settings.time_limit if limit is None else limit
        with self._lock:
            token = object()
            fired = []
            with self._state:
                self._current = token
            watchdog = threading.Timer(limit, self._stop, (token, fired))
            watchdog.daemon = True
            watchdog.start()
            try:
                yield
            except KeyboardInterrupt:
                raise TimeLimitExceeded(
                    f"the query was stopped at the time limit of {limit:g} s") from None
            finally:
                with self._state:
                    self._current = None
                watchdog.cancel()

    def _stop(self, token, fired):
        while True:
            with self._state:
                if self._current is not token:
                    return
                fired.append(1)
                self.engine.interrupt()
            time.sleep(0.01)

    # ---- Corpora ----------------------------------------------------------------

    def corpora(self):
        if self._corpora is None:
            with self.call():
                names = self.engine.corpora()
                corpora = {}
                for name in names:
                    try:
                        corpora[name.upper()] = self.engine.corpus(name)
                    except zel.ZelError:
                        continue
            self._corpora = corpora
        return self._corpora

    def corpus(self, name):
        corpus = self.corpora().get(str(name).upper())
        if corpus is None:
            raise HTTPException(404, f"no corpus {name}")
        return corpus

    # ---- Results ----------------------------------------------------------------

    def new_result(self, corpus, text):
        self._sweep()
        name = f"R{int(time.time()):08x}{secrets.token_hex(8)}"
        with self.call():
            try:
                sub = corpus.query(text, name=name)
            except zel.ZelError as error:
                raise QueryError(error, name, text) from None
            sub.save()
        self._remember(sub.spec)
        return sub

    def copy(self, sub):
        name = f"R{int(time.time()):08x}{secrets.token_hex(8)}"
        with self.call():
            self.engine.run(f"{name} = {sub.name};", corpus=sub.corpus)
        copy = zel.Subcorpus(sub.corpus, name)
        self._remember(copy.spec)
        return copy

    def save(self, sub):
        with self.call():
            sub.save()

    def result(self, result_id):
        """The subcorpus of result_id: 404 for anything malformed, expired or
        unknown. A result another worker made is found by rereading the
        results directory."""
        m = RESULT_ID.match(result_id)
        if m is None:
            raise HTTPException(404, "no such result")
        corpus = self.corpora().get(m.group(1))
        if corpus is None:
            raise HTTPException(404, "no such result")
        name = m.group(2)
        if time.time() - int(name[1:9], 16) > self.settings.ttl:
            raise HTTPException(404, "the result has expired")
        spec = f"{corpus.name}:{name}"
        sub = zel.Subcorpus(corpus, name)
        if spec not in self._loaded:
            path = os.path.join(self.settings.results, spec)
            if not os.path.isfile(path):
                raise HTTPException(404, "no such result")
            with self.call():
                try:
                    len(sub)
                except zel.ZelError:
                    self._reread_results()
                    try:
                        len(sub)
                    except zel.ZelError:
                        raise HTTPException(404, "no such result") from None
        self._remember(spec)
        return sub

    def _reread_results(self):
        directory = self.settings.results.replace("'", "")
        self.engine.run(f"set LocalCorpusDirectory '{directory}';")

    def _remember(self, spec):
        self._loaded[spec] = time.time()
        if len(self._loaded) > MAX_RESULTS_IN_MEMORY:
            oldest = min(self._loaded, key=self._loaded.get)
            del self._loaded[oldest]
            self._forget(oldest)

    def _forget(self, spec):
        corpus, _, name = spec.partition(":")
        try:
            with self.call():
                self.engine.run(f"discard {name};", corpus=corpus)
        except (zel.ZelError, TimeLimitExceeded):
            pass

    def _sweep(self):
        """Removes the expired results' files (at most once a minute)."""
        now = time.time()
        if now - self._last_sweep < 60:
            return
        self._last_sweep = now
        for spec in list(self._loaded):
            name = spec.partition(":")[2]
            if now - int(name[1:9], 16) > self.settings.ttl:
                del self._loaded[spec]
                self._forget(spec)
        try:
            entries = os.listdir(self.settings.results)
        except OSError:
            return
        for entry in entries:
            corpus, _, name = entry.partition(":")
            if RESULT_ID.match(f"{corpus}.{name}") is None:
                continue
            if now - int(name[1:9], 16) > self.settings.ttl:
                try:
                    os.unlink(os.path.join(self.settings.results, entry))
                except OSError:
                    pass


_worker = None
_worker_lock = threading.Lock()


def worker():
    global _worker
    with _worker_lock:
        if _worker is None:
            _worker = Worker(Settings())
        return _worker


# ---- The app ---------------------------------------------------------------------

app = FastAPI(
    title="zel-web",
    description="Corpus queries, concordances, frequencies, collocations and keywords "
                "over the corpora of a zel registry.",
    version="1.0",
    docs_url=None, redoc_url=None)  # the interactive pages load scripts from elsewhere


@app.middleware("http")
async def bounded_requests(request: Request, call_next):
    # Bodies are small JSON objects; anything longer is refused unread.
    if request.method in ("POST", "PUT", "PATCH"):
        length = request.headers.get("content-length")
        if length is None or not length.isdigit():
            return JSONResponse({"detail": "a request body needs a Content-Length"}, 411)
        if int(length) > MAX_BODY_BYTES:
            return JSONResponse({"detail": f"request body over {MAX_BODY_BYTES} bytes"}, 413)
    response = await call_next(request)
    response.headers["X-Zel-Worker"] = str(os.getpid())
    return response


@app.exception_handler(zel.ZelError)
async def engine_error(request, error):
    return JSONResponse({"detail": str(error), "code": getattr(error, "code", None)}, 400)


@app.exception_handler(QueryError)
async def query_error(request, error):
    return JSONResponse({"detail": str(error), "code": error.code,
                         "position": error.position}, 400)


@app.exception_handler(TimeLimitExceeded)
async def time_limit(request, error):
    return JSONResponse({"detail": str(error)}, 408)


class CorpusInfo(BaseModel):
    name: str
    full_name: str
    size: int
    charset: str
    attributes: List[str]
    structures: List[str]
    annotated_structures: List[str]
    alignments: List[str]


class QueryRequest(BaseModel):
    corpus: str = Field(..., max_length=64)
    query: str = Field(..., min_length=1, max_length=MAX_QUERY_LENGTH)


class Result(BaseModel):
    id: str
    corpus: str
    size: int


class Token(BaseModel):
    position: int
    values: List[str]


class Line(BaseModel):
    number: int
    match_position: int
    matchend_position: int
    target_position: int
    keyword_position: int
    left: List[Token]
    match: List[Token]
    right: List[Token]
    structures: dict


class Page(BaseModel):
    id: str
    size: int
    start: int
    attributes: List[str]
    lines: List[Line]


class SortRequest(BaseModel):
    attribute: str = Field("word", max_length=64)
    side: Optional[str] = Field(None, description="left, match or right (sets start and end)")
    start: str = Field("match", description="match, matchend, target or keyword, "
                                            "with an offset such as match[-1]")
    end: Optional[str] = None
    descending: bool = False
    ignore_case: bool = False
    ignore_diacritics: bool = False


class Table(BaseModel):
    columns: List[str]
    rows: List[list]
    total_rows: int


class AlignedLine(BaseModel):
    number: int
    text: Optional[str]


class Aligned(BaseModel):
    id: str
    alignment: str
    start: int
    lines: List[AlignedLine]


def _name(value, what):
    if NAME.match(value) is None:
        raise HTTPException(400, f"not a valid {what}: {value!r}")
    return value


def _attributes(corpus, names):
    names = names or ["word"]
    for a in names:
        if a not in corpus.attributes:
            raise HTTPException(400, f"{corpus.name} has no attribute {a!r}")
    return names


def _structures(corpus, names):
    for s in names:
        if s not in corpus.annotated_structures:
            raise HTTPException(400, f"{corpus.name} has no annotated structure {s!r}")
    return names


def _split(value):
    return [v for v in (value or "").split(",") if v]


def _info(c):
    return CorpusInfo(name=c.name, full_name=c.full_name, size=c.size, charset=c.charset,
                      attributes=c.attributes, structures=c.structures,
                      annotated_structures=c.annotated_structures, alignments=c.alignments)


@app.get("/api/corpora", response_model=List[CorpusInfo], summary="The corpora")
def list_corpora():
    return [_info(c) for c in worker().corpora().values()]


@app.get("/api/corpora/{name}", response_model=CorpusInfo, summary="One corpus")
def get_corpus(name: str):
    return _info(worker().corpus(name))


@app.post("/api/query", response_model=Result, summary="Run a query",
          description="Runs the query on the corpus and keeps its result; 400 with the "
                      "engine's message for a query it refuses, 408 at the time limit.")
def run_query(request: QueryRequest):
    w = worker()
    corpus = w.corpus(request.corpus)
    sub = w.new_result(corpus, request.query)
    with w.call():
        size = len(sub)
    return Result(id=f"{corpus.name}.{sub.name}", corpus=corpus.name, size=size)


@app.get("/api/results/{result_id}", response_model=Result, summary="A result's size")
def get_result(result_id: str):
    w = worker()
    sub = w.result(result_id)
    with w.call():
        size = len(sub)
    return Result(id=result_id, corpus=sub.corpus.name, size=size)


def _tokens(corpus, start, stop, attributes):
    if stop <= start:
        return []
    columns = _zel.tokens(corpus.name, start, stop, attributes)
    return [{"position": start + i, "values": list(values)}
            for i, values in enumerate(zip(*columns))]


def _page(w, sub, start, count, left, right, attributes, structures):
    with w.call():
        size = len(sub)
        start = min(start, size)
        stop = min(size, start + count)
        if stop <= start:
            return size, start, []
        c = _zel.concordance(sub.spec, 0, 0, None, ["word"], structures, start, stop)
        c = {k: _plain_list(v) for k, v in c.items()}
        c["structures"] = [_plain_list(v) for v in c["structures"]]
        corpus = sub.corpus
        lines = []
        for i in range(stop - start):
            m, e = c["match_position"][i], c["matchend_position"][i]
            lo, hi = max(0, m - left), min(corpus.size, e + 1 + right)
            tokens = _tokens(corpus, lo, hi, attributes)
            lines.append({
                "number": c["line"][i], "match_position": m, "matchend_position": e,
                "target_position": c["target_position"][i],
                "keyword_position": c["keyword_position"][i],
                "left": tokens[:m - lo], "match": tokens[m - lo:e + 1 - lo],
                "right": tokens[e + 1 - lo:],
                "structures": {s: v[i] for s, v in zip(structures, c["structures"])}})
    return size, start, lines


@app.get("/api/results/{result_id}/lines", response_model=Page,
         summary="A page of the concordance")
def get_lines(result_id: str,
              start: int = Query(0, ge=0),
              count: int = Query(20, ge=1, le=MAX_PAGE),
              context: int = Query(5, ge=0, le=MAX_CONTEXT),
              left: Optional[int] = Query(None, ge=0, le=MAX_CONTEXT),
              right: Optional[int] = Query(None, ge=0, le=MAX_CONTEXT),
              attributes: str = Query("word", max_length=1024,
                                      description="comma-separated positional attributes"),
              structures: str = Query("", max_length=1024,
                                      description="comma-separated annotated structures")):
    w = worker()
    sub = w.result(result_id)
    attrs = _attributes(sub.corpus, _split(attributes))
    structs = _structures(sub.corpus, _split(structures))
    left = context if left is None else left
    right = context if right is None else right
    size, start, lines = _page(w, sub, start, count, left, right, attrs, structs)
    # Built as plain values and answered as they are: the model above is the
    # answer's description, and checking pages against it would cost more
    # than making them.
    return JSONResponse({"id": result_id, "size": size, "start": start, "attributes": attrs,
                         "lines": lines})


def _key_point(value):
    m = KEY_POINT.match(value)
    if m is None:
        raise HTTPException(400, f"not a key position: {value!r} "
                                 "(match, matchend, target or keyword, e.g. match[-1])")
    return value


@app.post("/api/results/{result_id}/sort", response_model=Result,
          summary="Sort into a new result",
          description="Sorts a copy of the result by attribute on the span start .. end "
                      "(side: left sorts on the tokens before the match from right to left, "
                      "right on the tokens after it, match on the match).")
def sort_result(result_id: str, request: SortRequest):
    w = worker()
    sub = w.result(result_id)
    if request.attribute not in sub.corpus.attributes:
        raise HTTPException(400, f"{sub.corpus.name} has no attribute {request.attribute!r}")
    sides = {"left": ("match[-1]", f"match[-{MAX_CONTEXT}]"),
             "right": ("matchend[1]", f"matchend[{MAX_CONTEXT}]"),
             "match": ("match", "matchend")}
    if request.side is not None:
        if request.side not in sides:
            raise HTTPException(400, "side is left, match or right")
        start, end = sides[request.side]
    else:
        start = _key_point(request.start)
        end = _key_point(request.end) if request.end is not None else start
    copy = w.copy(sub)
    try:
        with w.call():
            copy.sort(request.attribute, field=start, end=end, descending=request.descending,
                      ignore_case=request.ignore_case,
                      ignore_diacritics=request.ignore_diacritics)
            copy.save()
            size = len(copy)
    except BaseException:
        w._forget(copy.spec)
        raise
    return Result(id=f"{sub.corpus.name}.{copy.name}", corpus=sub.corpus.name, size=size)


def _field(value):
    if value not in FIELDS:
        raise HTTPException(400, f"field is one of {', '.join(FIELDS)}")
    return value


@app.get("/api/results/{result_id}/freq", response_model=Table,
         summary="Frequencies of values at the matches")
def get_freq(result_id: str,
             attribute: str = Query("word", max_length=64),
             field: str = Query("match"),
             second: Optional[str] = Query(None, max_length=64),
             second_field: Optional[str] = None,
             cutoff: int = Query(1, ge=1),
             limit: int = Query(100, ge=1, le=MAX_TABLE_ROWS)):
    w = worker()
    sub = w.result(result_id)
    _attributes(sub.corpus, [attribute] + ([second] if second else []))
    field = _field(field)
    with w.call():
        df = sub.freq(attribute, field=field,
                      second=(second, _field(second_field or field)) if second else None,
                      cutoff=cutoff)
    return _table(df, limit)


def _table(df, limit):
    head = df.head(limit)
    rows = [[_plain(v) for v in row] for row in head.itertuples(index=False, name=None)]
    return JSONResponse({"columns": list(df.columns), "rows": rows, "total_rows": len(df)})


def _plain_list(values):
    return values.tolist() if hasattr(values, "tolist") else list(values)


def _plain(value):
    if hasattr(value, "item"):
        value = value.item()
    if isinstance(value, float) and value != value:
        return None
    return value


COLLOCATION_MEASURES = ("observed", "expected", "frequency", "log_likelihood", "mi", "mi3",
                        "t_score", "z_score", "dice", "log_dice")
KEYWORD_MEASURES = ("frequency", "reference_frequency", "log_likelihood", "percent_diff",
                    "simple_maths")


@app.get("/api/results/{result_id}/collocations", response_model=Table,
         summary="Collocations of the matches")
def get_collocations(result_id: str,
                     attribute: str = Query("word", max_length=64),
                     window: int = Query(5, ge=1, le=MAX_CONTEXT),
                     within: Optional[str] = Query(None, max_length=64),
                     min_freq: int = Query(1, ge=1),
                     sort_by: str = Query("log_likelihood"),
                     limit: int = Query(100, ge=1, le=MAX_TABLE_ROWS)):
    w = worker()
    sub = w.result(result_id)
    _attributes(sub.corpus, [attribute])
    if within is not None and within not in sub.corpus.structures:
        raise HTTPException(400, f"{sub.corpus.name} has no structure {within!r}")
    if sort_by not in COLLOCATION_MEASURES:
        raise HTTPException(400, f"sort_by is one of {', '.join(COLLOCATION_MEASURES)}")
    with w.call():
        df = sub.collocations(attribute, window=window, within=within, min_freq=min_freq,
                              sort_by=sort_by)
    return _table(df, limit)


@app.get("/api/results/{result_id}/keywords", response_model=Table,
         summary="Keywords of the matched positions against the whole corpus")
def get_keywords(result_id: str,
                 attribute: str = Query("word", max_length=64),
                 min_freq: int = Query(1, ge=1),
                 sort_by: str = Query("log_likelihood"),
                 limit: int = Query(100, ge=1, le=MAX_TABLE_ROWS)):
    w = worker()
    sub = w.result(result_id)
    _attributes(sub.corpus, [attribute])
    if sort_by not in KEYWORD_MEASURES:
        raise HTTPException(400, f"sort_by is one of {', '.join(KEYWORD_MEASURES)}")
    with w.call():
        df = sub.keywords(attribute=attribute, min_freq=min_freq, sort_by=sort_by)
    return _table(df, limit)


@app.get("/api/results/{result_id}/aligned", response_model=Aligned,
         summary="The aligned regions of a page of hits")
def get_aligned(result_id: str, alignment: str = Query(..., max_length=64),
                start: int = Query(0, ge=0), count: int = Query(20, ge=1, le=MAX_PAGE)):
    w = worker()
    sub = w.result(result_id)
    names = {a.upper(): a for a in sub.corpus.alignments}
    if alignment.upper() not in names:
        raise HTTPException(400, f"{sub.corpus.name} has no alignment {alignment!r}")
    target = names[alignment.upper()].lower()
    with w.call():
        size = len(sub)
        start = min(start, size)
        stop = min(size, start + count)
        texts = []
        if stop > start:
            w.engine.run(f"show +{target};", corpus=sub.corpus)
            try:
                out = w.engine.run(f"cat {sub.name} {start} {stop - 1};", corpus=sub.corpus)
            finally:
                w.engine.run(f"show -{target};", corpus=sub.corpus)
            prefix = f"-->{target}: "
            for line in out.split("\n"):
                if line.lower().startswith(prefix):
                    text = line[len(prefix):]
                    texts.append(None if text == "(no alignment found)" else text)
    lines = [AlignedLine(number=start + i, text=t) for i, t in enumerate(texts[:stop - start])]
    return Aligned(id=result_id, alignment=target, start=start, lines=lines)


@app.get("/api/results/{result_id}/export", summary="All hits as TSV or CSV",
         description="Streams every line of the result (left context, match, right "
                     "context, positions), read from the engine a chunk at a time.",
         response_class=StreamingResponse)
def export(result_id: str, format: str = Query("tsv", regex="^(tsv|csv)$"),
           context: int = Query(5, ge=0, le=MAX_CONTEXT),
           attribute: str = Query("word", max_length=64)):
    w = worker()
    sub = w.result(result_id)
    _attributes(sub.corpus, [attribute])
    media = "text/tab-separated-values" if format == "tsv" else "text/csv"
    filename = f"{sub.corpus.name.lower()}-{sub.name}.{format}"
    return StreamingResponse(
        _export_lines(w, sub, format, context, attribute), media_type=media + "; charset=utf-8",
        headers={"Content-Disposition": f'attachment; filename="{filename}"'})


def _export_lines(w, sub, format, context, attribute):
    """The header, then the lines a chunk at a time. Tokens hold no tab or
    line break (the corpus's vertical files are made of tab-separated
    lines), so TSV fields are written as they are; CSV quotes as needed."""
    header = ["number", "match_position", "matchend_position", "left", "match", "right"]
    if format == "csv":
        buffer = io.StringIO()
        writer = csv.writer(buffer, lineterminator="\n")

        def encode(rows):
            writer.writerows(rows)
            text = buffer.getvalue()
            buffer.seek(0)
            buffer.truncate()
            return text.encode("utf-8")
    else:
        def encode(rows):
            return "".join("\t".join(map(str, row)) + "\n" for row in rows).encode("utf-8")
    yield encode([header])
    start = 0
    while True:
        with w.call():
            size = len(sub)
            stop = min(size, start + EXPORT_CHUNK)
            if stop <= start:
                return
            c = _zel.concordance(sub.spec, context, context, None, [attribute], [], start,
                                 stop)
        yield encode(zip(c["line"], c["match_position"], c["matchend_position"],
                         c["left"], c["match"], c["right"]))
        start = stop


# ---- The page ----------------------------------------------------------------------

STATIC_FILES = {"index.html": "text/html", "app.js": "text/javascript",
                "style.css": "text/css"}


@app.get("/", include_in_schema=False)
def index():
    return FileResponse(os.path.join(STATIC_DIR, "index.html"), media_type="text/html")


@app.get("/static/{name}", include_in_schema=False)
def static(name: str):
    # Only the app's own files, by name: nothing from the request becomes a path.
    if name not in STATIC_FILES:
        raise HTTPException(404, "not found")
    return FileResponse(os.path.join(STATIC_DIR, name), media_type=STATIC_FILES[name])


# ---- The program -------------------------------------------------------------------

def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="zel-web", description="Serves the corpora of a registry in the browser.")
    parser.add_argument("--registry", "-r", required=True,
                        help="registry directory (several separated by ':')")
    parser.add_argument("--host", default="127.0.0.1", help="address (default 127.0.0.1)")
    parser.add_argument("--port", "-p", type=int, default=8080)
    parser.add_argument("--workers", "-w", type=int, default=2)
    parser.add_argument("--results", help="the workers' result directory "
                                          "(default: a directory in the temporary one)")
    parser.add_argument("--time-limit", type=float, default=10.0,
                        help="seconds a request may keep the engine busy (default 10)")
    parser.add_argument("--result-ttl", type=float, default=3600.0,
                        help="seconds a result stays available (default 3600)")
    options = parser.parse_args(argv)
    if options.workers < 1 or options.time_limit <= 0 or options.result_ttl <= 0:
        parser.error("workers, time limit and result lifetime must be positive")
    for directory in options.registry.split(":"):
        if not os.path.isdir(directory.lstrip("?")):
            parser.error(f"no registry directory {directory}")
    os.environ["ZEL_WEB_REGISTRY"] = options.registry
    if options.results:
        os.environ["ZEL_WEB_RESULTS"] = os.path.abspath(options.results)
    os.environ["ZEL_WEB_TIME_LIMIT"] = str(options.time_limit)
    os.environ["ZEL_WEB_RESULT_TTL"] = str(options.result_ttl)
    import uvicorn
    uvicorn.run("zel.web:app", host=options.host, port=options.port,
                workers=options.workers, log_level="warning", limit_concurrency=256)
    return 0


if __name__ == "__main__":
    sys.exit(main())
