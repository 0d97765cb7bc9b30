"""Fixtures: a zel-web server (two workers, a one-second time limit) on a free
loopback port over the test corpora, the sample corpora and a generated
corpus large enough for slow queries and large exports; and an engine in
this process over the same corpora, to compare the answers with."""

import os
import random
import socket
import subprocess
import sys
import time

import httpx
import pytest

BUILD = os.environ.get("ZEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
TEST_REGISTRY = os.environ.get("ZEL_TEST_REGISTRY", os.path.join(BUILD, "tests/registry"))
SAMPLE_REGISTRY = os.environ.get("ZEL_SAMPLE_REGISTRY", os.path.join(BUILD, "sample/registry"))
ENCODE = os.environ.get("ZEL_ENCODE", os.path.join(BUILD, "tools/zel-encode"))
WEB = os.environ.get("ZEL_WEB", os.path.join(BUILD, "tools/zel-web"))

# Seconds on the large corpus: every start is extended over the whole text.
# A label and a global constraint keep this on the single-threaded path of
# the defined algorithm: seconds on LARGE.
SLOW_QUERY = 'a:[]+ [word="w1"] :: a.word != "w0"'
TIME_LIMIT = 1.0


def encode_large_corpus(directory):
    """1,000,000 tokens of 200 word types in sentences of 25, as LARGE."""
    rnd = random.Random(7)
    words = [f"w{i}" for i in range(200)]
    source = os.path.join(directory, "large.vrt")
    with open(source, "w") as f:
        f.write('<text id="t1">\n')
        for _ in range(40000):
            f.write("<s>\n" + "\n".join(rnd.choice(words) for _ in range(25)) + "\n</s>\n")
        f.write("</text>\n")
    registry = os.path.join(directory, "registry")
    subprocess.run([ENCODE, "--quiet", "--corpus", "large", "--data",
                    os.path.join(directory, "data"), "--registry", registry,
                    "--structure", "s", "--structure", "text:id", source], check=True)
    return registry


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
