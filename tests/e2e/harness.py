"""Helpers for tests that run the real Tavio binary (Python 3 standard library only).

A test module typically does:

    import harness
    class WindowTest(harness.TavioTestCase):
        def test_title(self):
            app = self.start()                  # fresh sandbox, waits for the page
            self.assertEqual(app.geometry()["title"], "Tavio")
            self.assertEqual(app.eval("window.tavioUnits"), "imperial")
            self.assertEqual(app.close(), 0)

Every Tavio process gets its own temporary HOME and XDG folders (a "sandbox"), a stub
`xdg-open` first on PATH that records each call, and the test hooks of src/linux/test_hooks.cpp
(stdin commands, "tavio-test: ..." lines on stdout). One Xvfb server is shared by a test class.
See README.md beside this file.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TAVIO_BIN = os.environ.get("TAVIO_BIN") or os.path.join(ROOT, "build", "Tavio")
IDENTIFIER = "com.qorvent.coursemill"
DEFAULT_TIMEOUT = float(os.environ.get("TAVIO_E2E_TIMEOUT", "60"))

_STUB_OPENER = """#!/usr/bin/env python3
import json, os, sys
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "opened.jsonl"), "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
try:
    code = int(open(os.path.join(here, "..", "open-exit")).read().strip() or 0)
except OSError:
    code = 0
sys.exit(code)
"""


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self, size="1920x1080x24"):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_fd, "rb", buffering=0) as r:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = r.read(16)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class Sandbox:
    """Temporary HOME and XDG folders plus a recording xdg-open."""

    def __init__(self, root=None):
        self.root = tempfile.mkdtemp(prefix="tavio-e2e-", dir=root)
        self.home = self._dir("home")
        self.config = self._dir("config")
        self.data = self._dir("data")
        self.cache = self._dir("cache")
        self.runtime = self._dir("runtime")
        os.chmod(self.runtime, 0o700)
        self.bin = self._dir("bin")
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write(_STUB_OPENER)
        os.chmod(opener, 0o755)

    def _dir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    @property
    def app_config(self):
        """$XDG_CONFIG_HOME/com.qorvent.coursemill"""
        return os.path.join(self.config, IDENTIFIER)

    @property
    def settings_file(self):
        return os.path.join(self.app_config, "settings.json")

    @property
    def window_state_file(self):
        return os.path.join(self.app_config, ".window-state.json")

    def write_settings(self, text):
        os.makedirs(self.app_config, exist_ok=True)
        with open(self.settings_file, "w", newline="") as f:
            f.write(text)

    def set_open_exit(self, code):
        """Exit code of the stub xdg-open (0 by default)."""
        with open(os.path.join(self.root, "open-exit"), "w") as f:
            f.write(str(code))

    def opened(self):
        """Argument lists of every xdg-open call so far."""
        try:
            with open(os.path.join(self.root, "opened.jsonl")) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def env(self, display, extra=None):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "TAVIO_TEST_", "WAYLAND_", "DBUS_SESSION"))}
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_RUNTIME_DIR": self.runtime,
            "PATH": self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "TAVIO_UPDATE_URL": "http://127.0.0.1:9/",
        })
        env.pop("TAVIO_BIN", None)
        if display is not None:
            env["DISPLAY"] = display.name
        else:
            env.pop("DISPLAY", None)
        if extra:
            for k, v in extra.items():
                if v is None:
                    env.pop(k, None)
                else:
                    env[k] = v
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class TavioProcess:
    """One started Tavio with its stdout collected line by line.

    After a restart the new process inherits this one's stdin and stdout, so the same
    object keeps talking to whichever Tavio currently listens.
    """

    def __init__(self, sandbox, display, args=(), env=None, script=None, console=False, cwd=None,
                 stdin_hooks=True):
        extra = dict(env or {})
        if stdin_hooks:
            extra["TAVIO_TEST_STDIN"] = "1"
        if script is not None:
            path = os.path.join(sandbox.root, "test-script-%d.js" % id(self))
            with open(path, "w") as f:
                f.write(script)
            extra["TAVIO_TEST_SCRIPT"] = path
        if console:
            extra["TAVIO_TEST_CONSOLE"] = "1"
        self.sandbox = sandbox
        self.lines = []
        self.stderr_lines = []
        self._cond = threading.Condition()
        self._eval_id = 0
        self.proc = subprocess.Popen(
            [TAVIO_BIN, *args], env=sandbox.env(display, extra), cwd=cwd or sandbox.home,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        self._readers = [
            threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True),
            threading.Thread(target=self._read, args=(self.proc.stderr, self.stderr_lines), daemon=True),
        ]
        for t in self._readers:
            t.start()
        self.pid = self.proc.pid

    def _read(self, stream, sink):
        try:
            lines = iter(stream.readline, b"")
            for raw in lines:
                self._take(raw, sink)
        except (OSError, ValueError):
            pass  # closed by stop()
        with self._cond:
            self._cond.notify_all()

    def _take(self, raw, sink):
        line = raw.decode("utf-8", "replace").rstrip("\n")
        if os.environ.get("TAVIO_E2E_VERBOSE"):
            sys.stderr.write("[tavio] %s\n" % line)
        with self._cond:
            sink.append(line)
            self._cond.notify_all()

    @property
    def output_closed(self):
        return not self._readers[0].is_alive()

    def wait_for(self, pattern, timeout=DEFAULT_TIMEOUT, since=0, stderr=False):
        """First line at index >= since matching the regular expression; returns the match."""
        sink = self.stderr_lines if stderr else self.lines
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in sink[since:]:
                    m = rx.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0 or (self.output_closed and not stderr):
                    raise AssertionError("no line matching %r within %.0fs; stdout:\n%s\nstderr:\n%s" % (
                        pattern, timeout, "\n".join(self.lines[-40:]), "\n".join(self.stderr_lines[-20:])))
                self._cond.wait(min(left, 0.5))

    def mark(self):
        """Index to pass as since= so only lines after now count."""
        with self._cond:
            return len(self.lines)

    def wait_ready(self, timeout=DEFAULT_TIMEOUT, since=0):
        """Waits for the shell's ready line and the page's load; returns the shell's pid."""
        m = self.wait_for(r"^tavio-test: ready pid=(\d+)$", timeout, since)
        self.wait_for(r"^tavio-test: page-loaded ", timeout, since)
        return int(m.group(1))

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def eval(self, script, timeout=DEFAULT_TIMEOUT):
        """Evaluates a one-line script in the page; returns its result decoded from JSON."""
        self._eval_id += 1
        tag = "e%d" % self._eval_id
        since = self.mark()
        self.send("eval %s %s" % (tag, script.replace("\n", " ")))
        m = self.wait_for(r"^tavio-test: eval %s (.*)$" % tag, timeout, since)
        text = m.group(1)
        if text.startswith("!error"):
            raise AssertionError("page script failed: " + text)
        return None if text == "undefined" else json.loads(text)

    def wait_eval(self, script, predicate=bool, timeout=DEFAULT_TIMEOUT, interval=0.1):
        """Evaluates until predicate(result) holds; returns the result."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.eval(script)
            if predicate(value):
                return value
            if time.monotonic() > deadline:
                raise AssertionError("%s stayed %r" % (script, value))
            time.sleep(interval)

    def geometry(self):
        since = self.mark()
        self.send("geometry")
        return json.loads(self.wait_for(r"^tavio-test: geometry (.*)$", since=since).group(1))

    def wait_geometry(self, predicate, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            g = self.geometry()
            if predicate(g):
                return g
            if time.monotonic() > deadline:
                raise AssertionError("geometry stayed %r" % g)
            time.sleep(0.1)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        return self.proc.wait(timeout)

    def close(self, timeout=DEFAULT_TIMEOUT):
        """Closes the window like the rider (a normal end); returns the exit code."""
        self.send("close")
        return self.wait_exit(timeout)

    def stop(self):
        """Ends this process and any process that took its place, however they are."""
        try:
            if self.proc.poll() is None:
                try:
                    self.send("close")
                    self.proc.wait(5)
                except (OSError, subprocess.TimeoutExpired):
                    pass
        finally:
            for pid in self.known_pids():
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait(5)
            for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
                try:
                    stream.close()
                except OSError:
                    pass

    def known_pids(self):
        pids = set()
        for line in list(self.lines):
            m = re.match(r"^tavio-test: ready pid=(\d+)$", line)
            if m:
                pids.add(int(m.group(1)))
        pids.discard(self.proc.pid)
        return [p for p in pids if pid_alive(p)]


def pid_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        return state != "Z"
    except OSError:
        return False


def wait_pid_gone(pid, timeout=DEFAULT_TIMEOUT):
    deadline = time.monotonic() + timeout
    while pid_alive(pid):
        if time.monotonic() > deadline:
            raise AssertionError("process %d still runs" % pid)
        time.sleep(0.05)


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Polls predicate() until it is true; returns its value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("condition not met within %.0fs" % timeout)
        time.sleep(interval)


def screenshot(display, path):
    """Saves the whole screen when a capture tool is installed; returns the path or None."""
    env = dict(os.environ, DISPLAY=display.name)
    if shutil.which("import"):
        cmd = ["import", "-window", "root", path]
    elif shutil.which("xwd"):
        cmd = ["xwd", "-root", "-silent", "-out", path]
    else:
        return None
    return path if subprocess.run(cmd, env=env).returncode == 0 else None


def x_tool(display, *cmd, check=True):
    """Runs an X client (xdotool, xprop, xwininfo) on the test display; returns its stdout."""
    env = dict(os.environ, DISPLAY=display.name)
    out = subprocess.run(list(cmd), env=env, capture_output=True, text=True, timeout=30)
    if check and out.returncode != 0:
        raise AssertionError("%s failed: %s" % (cmd, out.stderr))
    return out.stdout


class TavioTestCase(unittest.TestCase):
    """One Xvfb per test class; sandboxes and processes are cleaned up after each test."""

    display = None

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(TAVIO_BIN):
            raise unittest.SkipTest("no Tavio binary at " + TAVIO_BIN)
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        if cls.display:
            cls.display.stop()

    def setUp(self):
        self._processes = []
        self._sandboxes = []

    def tearDown(self):
        for p in self._processes:
            p.stop()
        for s in self._sandboxes:
            s.remove()

    def sandbox(self):
        s = Sandbox()
        self._sandboxes.append(s)
        return s

    def launch(self, sandbox=None, wait=False, display="default", **kwargs):
        """Starts Tavio (without waiting unless wait=True); returns the TavioProcess."""
        sandbox = sandbox or self.sandbox()
        p = TavioProcess(sandbox, self.display if display == "default" else display, **kwargs)
        self._processes.append(p)
        if wait:
            p.wait_ready()
        return p

    def start(self, sandbox=None, **kwargs):
        """Starts Tavio and waits for its page."""
        return self.launch(sandbox, wait=True, **kwargs)


def main():
    unittest.main(verbosity=2)
