#!/usr/bin/env python3
"""Start-up benchmark: Tavio against a bare WebKitGTK window on the same page.

For each program, several starts under one Xvfb (one temporary HOME per program, kept warm):
time from exec to the page's first script and to the map's `load`, and the memory (PSS) of the
program and its WebKit processes once the map has loaded. The same injected script in both programs
answers the page's web requests inside the page (a plain map style, 404 for the rest), so the map
loads offline and the network's delays do not count.
Usage: bench/startup.py [--runs N]  (after a build; BUILD_DIR overrides ./build)
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))

SCRIPT = r"""
(() => {
  const post = (t) => {
    const h = window.webkit && window.webkit.messageHandlers;
    (h.tavioTest || h.bench).postMessage(t);
  };
  post('first-script ' + Date.now());
  const style = { version: 8, sources: {}, layers: [{ id: 'bg', type: 'background', paint: { 'background-color': '#e8e4da' } }] };
  const realFetch = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = typeof input === 'string' ? input : (input && input.url) || String(input);
    if (/\/styles\/[^/]+\/style\.json/.test(url)) {
      return Promise.resolve(new Response(JSON.stringify(style), { headers: { 'content-type': 'application/json' } }));
    }
    // Nothing leaves the machine: the network's own delays would only add noise.
    if (/^https?:/.test(url)) return Promise.resolve(new Response('{}', { status: 404 }));
    return realFetch(input, init);
  };
  const watch = setInterval(() => {
    const map = window.coursemill && window.coursemill.map;
    if (!map) return;
    clearInterval(watch);
    const done = () => post('map-load ' + Date.now());
    if (map.loaded()) done(); else map.once('load', done);
  }, 5);
})();
"""


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                total += sum(int(l.split()[1]) for l in f if l.startswith("Pss:"))
        except OSError:
            pass
    return total


def run_once(kind, display, script_path, box):
    if True:
        env = box.env(display, {"TAVIO_TEST_SCRIPT": script_path} if kind == "Tavio" else None)
        if kind == "Tavio":
            cmd = [os.path.join(BUILD, "Tavio")]
            prefix = "tavio-test: "
        else:
            cmd = [os.path.join(BUILD, "tavio_bare_webview"), os.path.join(ROOT, "web", "index.html"), script_path]
            prefix = "bench: "
        t0 = time.time()
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, start_new_session=True, text=True)
        first = load = None
        timer = threading.Timer(60, lambda: os.killpg(proc.pid, 9))
        timer.start()
        for line in proc.stdout:
            line = line.strip()
            if line.startswith(prefix + "first-script ") and first is None:
                first = int(line.split()[-1]) / 1000 - t0
            elif line.startswith(prefix + "map-load "):
                load = int(line.split()[-1]) / 1000 - t0
                break
        timer.cancel()
        time.sleep(1.0)  # let the first frames settle before reading memory
        mem = pss_kib(descendants(proc.pid))
        for p in descendants(proc.pid)[::-1]:
            try:
                os.kill(p, 9)
            except OSError:
                pass
        proc.wait()
        return first, load, mem


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    display = harness.Display()
    fd, script_path = tempfile.mkstemp(suffix=".js")
    with os.fdopen(fd, "w") as f:
        f.write(SCRIPT)
    results = {"Tavio": [], "bare web view": []}
    # One HOME per program, kept across its runs: warm caches, as on a rider's machine.
    boxes = {kind: harness.Sandbox() for kind in results}
    try:
        for kind in results:
            run_once(kind, display, script_path, boxes[kind])  # warm-up
        for _ in range(args.runs):
            for kind in results:
                results[kind].append(run_once(kind, display, script_path, boxes[kind]))
    finally:
        display.stop()
        os.unlink(script_path)
        for box in boxes.values():
            box.remove()

    def med(kind, i):
        vals = [r[i] for r in results[kind] if r[i] is not None]
        return statistics.median(vals) if vals else None

    print("%-14s %14s %14s %14s" % ("", "first script", "map load", "PSS after load"))
    for kind in results:
        f, l, m = med(kind, 0), med(kind, 1), med(kind, 2)
        print("%-14s %13s %13s %11.0f MB" % (kind, "%.3f s" % f if f else "n/a", "%.3f s" % l if l else "n/a", m / 1024))
    ratios = []
    for i, name in ((0, "first script"), (1, "map load"), (2, "memory")):
        a, b = med("Tavio", i), med("bare web view", i)
        if a and b:
            ratios.append("%s %.2f" % (name, a / b))
    print("Tavio / bare: " + ", ".join(ratios) + "   (target: at most 1.10)")
    print("median of %d starts each" % args.runs)


if __name__ == "__main__":
    main()
