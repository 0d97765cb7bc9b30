"""The installed package, imported in a fresh interpreter from the installed tree."""

import glob
import os
import subprocess

from conftest import BUILD, TEST_REGISTRY, run_python


def test_installed_package_runs_a_query(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    packages = glob.glob(str(prefix / "**" / "dist-packages"), recursive=True)
    assert len(packages) == 1
    code = f"""
import zel
assert zel.__file__.startswith({str(prefix)!r}), zel.__file__
mini = zel.Engine(registry={TEST_REGISTRY!r}).corpus("MINI")
print(len(mini.query('[word="café"]')))
"""
    # Only the installed tree: neither the build tree nor the library's
    # build directory may be found.
    env = {"PYTHONPATH": packages[0], "LD_LIBRARY_PATH": ""}
    result = run_python(code, env=env, cwd=str(tmp_path))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "2"
