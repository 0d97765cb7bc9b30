"""Fixtures: one engine for the whole run (the engine is process-global) over
the test corpora, the sample corpora and a generated corpus large enough for
queries that run long enough to be interrupted."""

import os
import subprocess
import sys

import pytest

from large_corpus import SLOW_QUERY, encode_large_corpus  # noqa: F401

BUILD = os.environ.get("ZEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
TEST_REGISTRY = os.environ.get("ZEL_TEST_REGISTRY", os.path.join(BUILD, "tests/registry"))
SAMPLE_REGISTRY = os.environ.get("ZEL_SAMPLE_REGISTRY", os.path.join(BUILD, "sample/registry"))


@pytest.fixture(scope="session")
def large_registry(tmp_path_factory):
    return encode_large_corpus(str(tmp_path_factory.mktemp("large")))


@pytest.fixture(scope="session")
def local_dir(tmp_path_factory):
    return str(tmp_path_factory.mktemp("subcorpora"))


@pytest.fixture(scope="session")
def registry(large_registry):
    return ":".join([TEST_REGISTRY, SAMPLE_REGISTRY, large_registry])


@pytest.fixture(scope="session")
def engine(registry, local_dir):
    import zel
    return zel.Engine(registry=registry, local_dir=local_dir)


@pytest.fixture(scope="session")
def mini(engine):
    return engine.corpus("MINI")


def run_python(code, env=None, **kwargs):
    """Runs code in a fresh interpreter with the package on its path."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([sys.executable, "-c", code], env=full_env, capture_output=True,
                          text=True, timeout=120, **kwargs)


def cat_lines(engine, subcorpus, settings=()):
    """The interpreter's own concordance of subcorpus, one line per match."""
    for command in settings:
        engine.run(command, corpus=subcorpus.corpus)
    out = engine.run(f"cat {subcorpus.name};", corpus=subcorpus.corpus)
    return [line for line in out.split("\n") if line]
