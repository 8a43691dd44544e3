#!/usr/bin/python3
"""ShowVar round trips per second (the request, its notification, ShowVarResult) at latency 0
over the Unix socket of one vantel-controller: from the Python client, and from the C++ remote
link (vantel_remote_bench's ShowUnixSocket pointed at the same controller); both figures and
their ratio.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/python_roundtrip.py \
        --controller build/default/src/vantel-controller --cpp build/default/bench/vantel_remote_bench
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import vantel
from vantel._process import ControllerProcess


def python_rate(address, seconds):
    with vantel.connect(address, client="python bench") as session:
        for _ in range(200):
            session.request("ShowVar", "$OV_PRO", "").result()
        done, start = 0, time.perf_counter()
        while True:
            for _ in range(100):
                if session.request("ShowVar", "$OV_PRO", "").result()["value"] != "100":
                    sys.exit("a round trip came back wrong")
            done += 100
            elapsed = time.perf_counter() - start
            if elapsed >= seconds:
                return done / elapsed


def cpp_rate(binary, address, seconds):
    out = subprocess.run([binary, "--benchmark_filter=^ShowUnixSocket(/|$)", "--benchmark_format=json",
                          f"--benchmark_min_time={seconds}"],
                         env=dict(os.environ, VANTEL_BENCH_LINK=address), capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["benchmarks"][0]["items_per_second"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--controller", required=True, help="vantel-controller")
    parser.add_argument("--cpp", required=True, help="vantel_remote_bench")
    parser.add_argument("--seconds", type=float, default=3.0)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vantel-bench-") as folder:
        controller = ControllerProcess(folder, {"VANTEL_SIM_LATENCY_MS": "0"}, binary=options.controller)
        try:
            cpp = cpp_rate(options.cpp, controller.address, options.seconds)
            py = python_rate(controller.address, options.seconds)
        finally:
            controller.stop()
    print(f"C++ remote link: {cpp:9.0f} round trips/s")
    print(f"Python client:   {py:9.0f} round trips/s")
    print(f"ratio:           {py / cpp:9.2f} (goal 0.5)")


if __name__ == "__main__":
    main()
