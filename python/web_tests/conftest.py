"""Fixtures: a zel-web server (two workers, a one-second time limit) on a free
loopback port over the test corpora, the sample corpora and a generated
corpus large enough for slow queries and large exports; and an engine in
this process over the same corpora, to compare the answers with."""

import os
import socket
import subprocess
import sys
import time

import httpx
import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../tests"))
from large_corpus import SLOW_QUERY, encode_large_corpus  # noqa: E402

BUILD = os.environ.get("ZEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
TEST_REGISTRY = os.environ.get("ZEL_TEST_REGISTRY", os.path.join(BUILD, "tests/registry"))
SAMPLE_REGISTRY = os.environ.get("ZEL_SAMPLE_REGISTRY", os.path.join(BUILD, "sample/registry"))
WEB = os.environ.get("ZEL_WEB", os.path.join(BUILD, "tools/zel-web"))

TIME_LIMIT = 1.0


@pytest.fixture(scope="session")
def registry(tmp_path_factory):
    large = encode_large_corpus(str(tmp_path_factory.mktemp("large")))
    return ":".join([TEST_REGISTRY, SAMPLE_REGISTRY, large])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, process, url):
        self.process = process
        self.url = url
        self.client = httpx.Client(base_url=url, timeout=60)

    def query(self, corpus, text):
        r = self.client.post("/api/query", json={"corpus": corpus, "query": text})
        assert r.status_code == 200, r.text
        return r.json()

    def workers(self):
        """The pids of the worker processes."""
        path = f"/proc/{self.process.pid}/task/{self.process.pid}/children"
        with open(path) as f:
            return [int(p) for p in f.read().split()]


@pytest.fixture(scope="session")
def server(registry, tmp_path_factory):
    port = free_port()
    results = str(tmp_path_factory.mktemp("results"))
    process = subprocess.Popen(
        [sys.executable, WEB, "--registry", registry, "--port", str(port), "--workers", "2",
         "--results", results, "--time-limit", str(TIME_LIMIT)])
    url = f"http://127.0.0.1:{port}"
    deadline = time.time() + 30
    while True:
        try:
            if httpx.get(url + "/api/corpora", timeout=5).status_code == 200:
                break
        except httpx.HTTPError:
            pass
        if time.time() > deadline or process.poll() is not None:
            process.kill()
            pytest.fail("zel-web did not start")
        time.sleep(0.1)
    server = Server(process, url)
    server.results = results
    yield server
    server.client.close()
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()


@pytest.fixture(scope="session")
def engine(registry, tmp_path_factory):
    import zel
    return zel.Engine(registry=registry, local_dir=str(tmp_path_factory.mktemp("local")))
