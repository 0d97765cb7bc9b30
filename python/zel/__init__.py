"""zel: corpus queries from Python, with numpy arrays and pandas DataFrames.

    import zel
    engine = zel.Engine(registry="/data/registry")
    mini = engine.corpus("MINI")
    cafe = mini.query('[word="café"]')
    cafe.concordance(context=3)

The engine's state is process-global, so there is one Engine per process:
asking again with the same settings returns it, other settings raise
ZelError. Every call holds one lock (with the GIL released) while the
engine works, and Ctrl-C (or Engine.interrupt from another thread) stops a
long query with KeyboardInterrupt. What the engine prints goes into the
return value of Engine.run, into ZelError messages and into ZelWarning
warnings, never onto the program's own standard output.
"""

import itertools
import threading
import warnings
from collections import namedtuple

import numpy as np
import pandas as pd

from . import _zel
from ._zel import ZelError

__all__ = ["Engine", "Corpus", "Subcorpus", "Ranges", "ZelError", "ZelWarning"]


class ZelWarning(UserWarning):
    """A message the engine printed while carrying out a call that succeeded."""


def _warn(err):
    text = err.decode("utf-8", "replace").strip()
    if text:
        warnings.warn(text, ZelWarning, stacklevel=3)


_engine = None
_engine_lock = threading.Lock()


class Engine:
    """The engine of this process.

    registry: registry directory (or several, separated by ":"); without it
    the engine reads CORPUS_REGISTRY. local_dir: directory of saved
    subcorpora. options: further start-up arguments of the interpreter
    (e.g. ["-D", "MINI"]).
    """

    def __new__(cls, registry=None, local_dir=None, options=()):
        global _engine
        arguments = ["zel"]
        if registry is not None:
            arguments += ["-r", str(registry)]
        if local_dir is not None:
            arguments += ["-l", str(local_dir)]
        arguments += [str(o) for o in options]
        with _engine_lock:
            if _engine is not None:
                if _engine._arguments != arguments:
                    # The native layer refuses it with the engine's code.
                    _zel.start(arguments)
                return _engine
            _zel.start(arguments)
            engine = super().__new__(cls)
            engine._arguments = arguments
            engine._names = itertools.count(1)
            _engine = engine
            return engine

    def __repr__(self):
        return f"<zel.Engine {' '.join(self._arguments[1:])}>"

    def corpora(self):
        """The names of the corpora in the registry, as the engine lists them."""
        return list(_zel.corpora())

    def corpus(self, name):
        """The corpus called name (any case)."""
        return Corpus(self, name.upper())

    __getitem__ = corpus

    def subcorpus(self, spec):
        """An existing subcorpus "CORPUS:Name" (made by run, or saved earlier)."""
        corpus, _, name = spec.partition(":")
        if not name:
            raise ValueError(f"not a subcorpus name: {spec!r}")
        sub = Subcorpus(self.corpus(corpus), name)
        len(sub)  # fails now if there is no such subcorpus
        return sub

    def run(self, command, corpus=None):
        """Runs one interpreter command (on corpus, if given) and returns
        what it printed. A command the interpreter refuses raises ZelError."""
        if isinstance(corpus, (Corpus, Subcorpus)):
            corpus = corpus.spec
        out, err = _zel.run(command.encode("utf-8"), corpus)
        _warn(err)
        return out.decode("utf-8", "replace")

    def interrupt(self):
        """Stops the call running in another thread (it raises KeyboardInterrupt)."""
        _zel.interrupt()

    def _new_name(self):
        return f"Py{next(self._names)}"


def _frame(columns, index=None):
    # Lists of strings become object arrays first: pandas then takes them as
    # they are instead of inspecting every value (ten times faster).
    columns = {k: _objects(v) if isinstance(v, list) else v for k, v in columns.items()}
    return pd.DataFrame(columns, index=index)


def _objects(values):
    array = np.empty(len(values), dtype=object)
    array[:] = values
    return array


class _Queryable:
    """What corpora and subcorpora share: queries and keywords."""

    def query(self, text, name=None):
        """Runs a query and returns its result as a Subcorpus (named name,
        else a fresh name)."""
        name = name if name is not None else self.engine._new_name()
        size, err = _zel.query(self.spec, name, text.encode(self._codec))
        _warn(err)
        return Subcorpus(self._mother, name)

    def keywords(self, reference=None, attribute="word", min_freq=1, smoothing=1.0,
                 sort_by="log_likelihood"):
        """The values of attribute here compared with reference (default: the
        whole corpus): frequency, reference_frequency, log_likelihood,
        percent_diff and simple_maths (see docs/python.md), sorted by
        sort_by, largest first."""
        reference = self._mother if reference is None else reference
        t = _zel.keywords(self.spec, reference.spec, attribute, int(min_freq), float(smoothing))
        columns = ["frequency", "reference_frequency", "log_likelihood", "percent_diff",
                   "simple_maths"]
        return _sorted_frame({attribute: t["value"], **{c: t[c] for c in columns}}, sort_by,
                             {"size": t["size"], "reference_size": t["reference_size"]})


def _sorted_frame(columns, by, attrs):
    """A DataFrame of columns ordered by the column by, largest first (NaN
    last; ties keep the engine's lexicon order), sorted before it is built."""
    scores = [k for k, v in columns.items() if not isinstance(v, list)]
    if by not in scores:
        raise ValueError(f"cannot sort by {by!r} (one of {', '.join(scores)})")
    key = np.asarray(columns[by], dtype=float)
    order = np.argsort(np.where(np.isnan(key), np.inf, -key), kind="stable")
    df = _frame({k: (_objects(v) if isinstance(v, list) else v)[order]
                 for k, v in columns.items()})
    df.attrs.update(attrs)
    return df


class Corpus(_Queryable):
    """A corpus of the registry: its attributes, tokens, lexicon and queries."""

    def __init__(self, engine, name):
        self.engine = engine
        self.name = name
        info = _zel.corpus_info(name)
        self.size = info["size"]
        self.charset = info["charset"]
        self._codec = info["codec"]
        self.full_name = info["full_name"]
        self.attributes = list(info["attributes"])
        self.structures = list(info["structures"])
        self.annotated_structures = list(info["annotated_structures"])
        self.alignments = list(info["alignments"])

    @property
    def spec(self):
        return self.name

    @property
    def _mother(self):
        return self

    def __len__(self):
        return self.size

    def __repr__(self):
        return f"<zel.Corpus {self.name}: {self.size} tokens>"

    def __eq__(self, other):
        return isinstance(other, Corpus) and other.name == self.name

    def __hash__(self):
        return hash(self.name)

    def tokens(self, start=0, stop=None, attributes=None):
        """The tokens start .. stop - 1 (slice rules: negative counts from the
        end) as a DataFrame indexed by corpus position, one column per
        attribute (default: all positional attributes)."""
        start, stop, _ = slice(start, stop).indices(self.size)
        stop = max(start, stop)
        attributes = self.attributes if attributes is None else list(attributes)
        columns = _zel.tokens(self.name, start, stop, attributes)
        index = pd.RangeIndex(start, stop, name="cpos")
        return _frame(dict(zip(attributes, columns)), index=index)

    def frequency_list(self, attribute="word"):
        """Every value of attribute with its corpus frequency, most frequent first."""
        values, freqs = _zel.lexicon(self.name, attribute)
        return _frame({attribute: values, "freq": freqs})


Ranges = namedtuple("Ranges", "match matchend target keyword")
Ranges.__doc__ = """The positions of the matches, in display order, as int32 arrays
(-1 where a match has no target or keyword)."""


class Subcorpus(_Queryable):
    """A named query result of a corpus (the engine's "CORPUS:Name")."""

    def __init__(self, corpus, name):
        self.corpus = corpus
        self.engine = corpus.engine
        self.name = name
        self._codec = corpus._codec

    @property
    def spec(self):
        return f"{self.corpus.name}:{self.name}"

    @property
    def _mother(self):
        return self.corpus

    def __len__(self):
        return _zel.size(self.spec)

    def __repr__(self):
        return f"<zel.Subcorpus {self.spec}: {len(self)} matches>"

    @property
    def ranges(self):
        """Ranges(match, matchend, target, keyword). Unsorted results give
        views into one copy of the engine's range array."""
        pairs, targets, keywords, order = _zel.ranges(self.spec)
        # A result without targets or keywords shares one read-only -1.
        none = np.broadcast_to(np.int32(-1), (len(pairs),))
        targets = none if targets is None else targets
        keywords = none if keywords is None else keywords
        if order is None:
            return Ranges(pairs[:, 0], pairs[:, 1], targets, keywords)
        return Ranges(pairs[order, 0], pairs[order, 1], targets[order], keywords[order])

    def concordance(self, context=5, attributes=None, structures=None, start=0, stop=None):
        """Lines start .. stop - 1 (display order) as a DataFrame: left, match,
        right (tokens joined by blanks, attribute values by "/"), the
        positions match, matchend, target, keyword, and one column per
        annotated structure with its value at the match. context: tokens
        on each side, (left, right), a structure ("s": the regions around
        the match) or (n, "s") (n regions on each side, counting the
        match's own)."""
        unit = None
        if isinstance(context, str):
            context = (1, context)
        if isinstance(context, tuple) and isinstance(context[-1], str):
            (count, unit), context = context, context[0]
        left, right = (context, context) if isinstance(context, int) else context
        attributes = ["word"] if attributes is None else list(attributes)
        structures = [] if structures is None else list(structures)
        size = len(self)
        start, stop, _ = slice(start, stop).indices(size)
        c = _zel.concordance(self.spec, int(left), int(right), unit, attributes, structures,
                             start, max(start, stop))
        columns = {"left": c["left"], "match": c["match"], "right": c["right"],
                   "match_position": c["match_position"],
                   "matchend_position": c["matchend_position"],
                   "target_position": c["target_position"],
                   "keyword_position": c["keyword_position"]}
        for name, values in zip(structures, c["structures"]):
            columns[name] = values
        return _frame(columns, index=pd.Index(c["line"], name="range"))

    def freq(self, attribute, field="match", second=None, cutoff=1):
        """The frequency of each value of attribute at field, at least cutoff
        times, most frequent first. second: another attribute ("pos", at
        the same field) or (attribute, field) for pairs of values."""
        second_field = field
        if isinstance(second, tuple):
            second, second_field = second
        first_values, second_values, freqs = _zel.frequencies(
            self.spec, attribute, field, second, second_field, int(cutoff))
        columns = {attribute: first_values}
        if second is not None:
            name = second if second != attribute else f"{second}_{second_field}"
            columns[name] = second_values
        columns["freq"] = freqs
        return _frame(columns)

    def _command(self, text):
        out, err = _zel.run(text.encode(self._codec), self.corpus.name)
        _warn(err)
        return out

    def sort(self, attribute="word", field="match", end="matchend", descending=False,
             reverse=False, ignore_case=False, ignore_diacritics=False):
        """Sorts the lines (display order) by attribute from field to end;
        returns self."""
        flags = ("c" if ignore_case else "") + ("d" if ignore_diacritics else "")
        flags = f" %{flags}" if flags else ""
        order = " desc" if descending else ""
        rev = " reverse" if reverse else ""
        self._command(f"sort {self.name} by {attribute}{flags} on {field} .. {end}{order}{rev};")
        return self

    def cut(self, start, stop=None):
        """Keeps lines start .. stop - 1 (cut(n): the first n); returns self."""
        if stop is None:
            start, stop = 0, start
        if start < 0 or stop <= start:
            raise ValueError("cut needs 0 <= start < stop")
        self._command(f"cut {self.name} {int(start)} {int(stop) - 1};")
        return self

    def _setop(self, operation, other, name):
        if not isinstance(other, Subcorpus) or other.corpus != self.corpus:
            raise ValueError("set operations need two subcorpora of one corpus")
        name = name if name is not None else self.engine._new_name()
        self._command(f"{name} = {operation} {self.name} {other.name};")
        return Subcorpus(self.corpus, name)

    def union(self, other, name=None):
        return self._setop("union", other, name)

    def intersection(self, other, name=None):
        return self._setop("intersection", other, name)

    def difference(self, other, name=None):
        return self._setop("difference", other, name)

    __or__ = union
    __and__ = intersection
    __sub__ = difference

    def save(self):
        """Saves the subcorpus in the local corpus directory; returns self."""
        self._command(f"save {self.name};")
        return self

    def drop(self):
        """Removes the subcorpus from the engine."""
        self._command(f"discard {self.name};")

    def collocations(self, attribute="word", window=5, within=None, min_freq=1,
                     min_collocate_freq=1, sort_by="log_likelihood"):
        """The values of attribute near the matches: observed (in the window
        span), expected, frequency (corpus) and the association measures
        log_likelihood, mi, mi3, t_score, z_score, dice and log_dice (see
        docs/python.md), sorted by sort_by, largest first. window: tokens
        on each side, or (left, right); within: a structure the windows
        stay inside."""
        left, right = (window, window) if isinstance(window, int) else window
        t = _zel.collocations(self.spec, attribute, int(left), int(right), within,
                              int(min_freq), int(min_collocate_freq))
        columns = ["observed", "expected", "frequency", "log_likelihood", "mi", "mi3",
                   "t_score", "z_score", "dice", "log_dice"]
        attrs = {k: t[k] for k in ("window_size", "node_frequency", "corpus_size")}
        return _sorted_frame({attribute: t["value"], **{c: t[c] for c in columns}}, sort_by,
                             attrs)
