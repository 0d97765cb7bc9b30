"""The generated corpus LARGE that the package's and the web app's tests
share, and a query slow enough on it to be interrupted."""

import os
import random
import subprocess

BUILD = os.environ.get("ZEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
ENCODE = os.environ.get("ZEL_ENCODE", os.path.join(BUILD, "tools/zel-encode"))

# Seconds on LARGE: every start is extended over the whole text before the
# last token is tested, and the label and the global constraint keep the
# query on the single-threaded path of the defined algorithm.
SLOW_QUERY = 'a:[]+ [word="w1"] :: a.word != "w0"'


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
