"""The examples of docs/python.md run as written, in a fresh interpreter."""

import os
import re

from conftest import SAMPLE_REGISTRY, run_python

DOC = os.path.join(os.path.dirname(__file__), "../../docs/python.md")


def test_tour_runs():
    with open(DOC, encoding="utf-8") as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    assert len(blocks) >= 5
    code = "\n".join(blocks).replace('"build/sample/registry"', repr(SAMPLE_REGISTRY))
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split("\n")[-2].startswith("1287 ")
    assert "<" in result.stdout  # the concordance printed by cat
