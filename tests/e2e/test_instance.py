"""One instance per user, the run sequence's exit codes, window state and restart."""

import json
import os
import shutil

import harness


class InstanceTest(harness.TavioTestCase):

    def test_second_start_hands_over_and_exits_0(self):
        box = self.sandbox()
        first = self.start(box)
        other_dir = os.path.join(box.root, "some folder")
        os.makedirs(other_dir)
        since = first.mark()
        second = self.launch(box, args=["--some", "two words", "tavio-e2e:x"], cwd=other_dir)
        self.assertEqual(second.wait_exit(10), 0)
        self.assertFalse([l for l in second.lines if "ready" in l], "the second start made a window")
        m = first.wait_for(r"^tavio-test: second-instance (.*)$", since=since)
        self.assertEqual(json.loads(m.group(1)),
                         {"argv": [harness.TAVIO_BIN, "--some", "two words", "tavio-e2e:x"], "cwd": other_dir})
        windows = harness.x_tool(self.display, "xdotool", "search", "--onlyvisible", "--name", "^Tavio$").split()
        self.assertEqual(len(windows), 1)
        self.assertEqual(first.close(), 0)

    def test_lock_and_socket_are_private(self):
        box = self.sandbox()
        app = self.start(box, env={"XDG_RUNTIME_DIR": None})
        folder = "/tmp/tavio-runtime-%d" % os.geteuid()
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(os.path.join(folder, harness.IDENTIFIER)).st_mode & 0o777, 0o700)
        # Nothing of the lock leaks into processes the shell starts (the opener, a restart).
        fds = os.listdir("/proc/%d/fd" % app.pid)
        targets = {os.readlink("/proc/%d/fd/%s" % (app.pid, fd)) for fd in fds}
        self.assertIn(os.path.join(folder, harness.IDENTIFIER, "lock"), targets)
        with open("/proc/%d/fdinfo/%s" % (app.pid, next(
                fd for fd in fds if os.readlink("/proc/%d/fd/%s" % (app.pid, fd)).endswith("/lock")))) as f:
            flags = int(next(l for l in f if l.startswith("flags:")).split()[1], 8)
        self.assertTrue(flags & 0o2000000, "lock descriptor is not close-on-exec")
        self.assertEqual(app.close(), 0)

    def test_no_display_exits_101(self):
        box = self.sandbox()
        app = self.launch(box, display=None, env={"WAYLAND_DISPLAY": None})
        self.assertEqual(app.wait_exit(20), 101)
        app.wait_for(r"^Tavio couldn't start: ", stderr=True, timeout=5)

    def test_window_state_normal_end_and_restart(self):
        box = self.sandbox()
        app = self.start(box)
        self.assertFalse(os.path.exists(box.window_state_file))
        app.send("move 120 80")
        app.send("resize 1000 700")
        app.wait_geometry(lambda g: (g["x"], g["y"], g["width"], g["height"]) == (120, 80, 1000, 700))
        self.assertEqual(app.close(), 0)
        with open(box.window_state_file) as f:
            saved = json.load(f)["main"]
        self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"]), (120, 80, 1000, 700))
        self.assertEqual((saved["maximized"], saved["fullscreen"], saved["visible"], saved["decorated"]),
                         (False, False, True, True))

        app = self.start(box)
        g = app.geometry()
        self.assertEqual((g["x"], g["y"], g["width"], g["height"]), (120, 80, 1000, 700))

        # Move and resize, then restart with the accelerator while the web view has the focus.
        app.send("move 300 200")
        app.send("resize 900 650")
        app.wait_geometry(lambda g: (g["x"], g["width"]) == (300, 900))
        harness.x_tool(self.display, "xdotool", "mousemove", "500", "400", "click", "1")
        since = app.mark()
        harness.x_tool(self.display, "xdotool", "key", "--clearmodifiers", "ctrl+shift+r")
        self.assertEqual(app.wait_exit(15), 0)
        new_pid = app.wait_ready(since=since)
        self.assertNotEqual(new_pid, app.pid)
        with open(box.window_state_file) as f:
            self.assertEqual(json.load(f)["main"], saved)  # the restart wrote nothing
        g = app.geometry()  # the restarted process took over stdin and stdout
        self.assertEqual((g["pid"], g["x"], g["y"], g["width"], g["height"]), (new_pid, 120, 80, 1000, 700))

        # The restarted process is the one instance now.
        since = app.mark()
        third = self.launch(box, args=["after-restart"])
        self.assertEqual(third.wait_exit(10), 0)
        m = app.wait_for(r"^tavio-test: second-instance (.*)$", since=since)
        self.assertEqual(json.loads(m.group(1))["argv"][1:], ["after-restart"])
        app.send("close")
        harness.wait_pid_gone(new_pid)

    def test_failed_restart_keeps_the_program(self):
        # A copy of the binary that is gone from disk cannot be started again.
        box = self.sandbox()
        exe = os.path.join(box.root, "gone", "Tavio")
        os.makedirs(os.path.dirname(exe))
        shutil.copy2(harness.TAVIO_BIN, exe)
        old_bin = harness.TAVIO_BIN
        harness.TAVIO_BIN = exe
        try:
            app = self.start(box)
        finally:
            harness.TAVIO_BIN = old_bin
        os.unlink(exe)
        since = app.mark()
        app.send("restart")
        app.wait_for(r"^tavio-test: restart failed$", since=since)
        self.assertIsNone(app.proc.poll())
        g = app.geometry()
        self.assertEqual((g["pid"], g["visible"]), (app.pid, True))
        # It took the lock back: a new start hands over to it.
        since = app.mark()
        second = self.launch(box, args=["again"])
        self.assertEqual(second.wait_exit(10), 0)
        app.wait_for(r"^tavio-test: second-instance ", since=since)
        self.assertEqual(app.close(), 0)

    def test_first_start_deep_link_is_lost(self):
        box = self.sandbox()
        recorder = """
          let cm; window.__oauth = [];
          Object.defineProperty(window, 'coursemill', { configurable: true, get: () => cm, set: (v) => {
            cm = v; const orig = v && v.oauthResult;
            if (v) v.oauthResult = (...a) => { window.__oauth.push(a); return orig && orig.apply(v, a); };
          } });
        """
        app = self.start(box, args=["tavio://oauth?code=abc&state=s1"], script=recorder)
        app.wait_eval("typeof window.coursemill?.oauthResult", lambda v: v == "function")
        self.assertEqual(app.eval("window.__oauth"), [])
        self.assertEqual(app.geometry()["title"], "Tavio")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    harness.main()
