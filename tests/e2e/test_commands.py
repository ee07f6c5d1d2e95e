"""The page's commands, the login deep link, the update check and menu events, on the real binary."""

import http.server
import json
import os
import subprocess
import threading
import time

import harness

# Records every call the shell makes into window.coursemill ("tavio-test: call NAME [args]")
# and hands it on to the page's own object once the page has published it.
RECORDER = r"""
(() => {
  const say = (t) => window.webkit.messageHandlers.tavioTest.postMessage(t);
  let real;
  const rec = new Proxy({}, {
    get(_, name) {
      const v = real?.[name];
      if (typeof name !== 'string' || (v !== undefined && typeof v !== 'function')) return v;
      return (...args) => {
        say('call ' + name + ' ' + JSON.stringify(args));
        return typeof v === 'function' ? v.apply(real, args) : undefined;
      };
    },
  });
  Object.defineProperty(window, 'coursemill', { configurable: true, get: () => rec, set: (v) => { real = v; } });
})();
"""


class UpdateSite:
    """A loopback update site whose version.json answers only when released."""

    def __init__(self, body, hold=True):
        self.requests = 0
        self.answered = 0
        self.release = threading.Event()
        if not hold:
            self.release.set()
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests += 1
                if self.path != "/updates/version.json":
                    self.send_error(404)
                    return
                site.release.wait(60)
                data = body.encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                try:
                    self.wfile.write(data)
                except OSError:
                    pass
                site.answered += 1

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = "http://127.0.0.1:%d/updates/" % self.server.server_address[1]

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


class CommandsTest(harness.TavioTestCase):

    def site(self, body, hold=True):
        s = UpdateSite(body, hold)
        self.addCleanup(s.close)
        return s

    def calls(self, app, name, since=0):
        prefix = "tavio-test: call %s " % name
        return [json.loads(l[len(prefix):]) for l in app.lines[since:] if l.startswith(prefix)]

    def test_slow_update_site_leaves_the_window_answering(self):
        site = self.site('{"version":"0.116.0"}')
        box = self.sandbox()
        app = self.start(box, env={"TAVIO_UPDATE_URL": site.base}, script=RECORDER)
        harness.wait_until(lambda: site.requests >= 1)  # the page's start-up check
        held_since = time.monotonic()

        # While the site keeps the check waiting, the window still answers:
        # a page script, a menu click that writes the settings, and a login hand-over.
        self.assertEqual(app.eval("6 * 7"), 42)
        app.send("menu sound")
        harness.wait_until(lambda: os.path.exists(box.settings_file))
        with open(box.settings_file, newline="") as f:
            self.assertEqual(f.read(), '{\n  "sound": false,\n  "funToasts": true,\n  "units": "imperial"\n}')
        app.wait_for(r"^tavio-test: call setSound \[false\]$")

        second = subprocess.run([harness.TAVIO_BIN, "tavio://oauth?code=abc&state=s1"],
                                env=box.env(self.display), cwd=box.home, timeout=30,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(second.returncode, 0, second.stderr)
        app.wait_for(r'^tavio-test: call oauthResult \["abc",null,"s1"\]$')
        self.assertEqual(site.answered, 0)

        # Answered after at least 3 s: the line, then the banner.
        time.sleep(max(0, 3 - (time.monotonic() - held_since)))
        site.release.set()
        app.wait_for(r'^tavio-test: call showUpdate \["0.116.0"\]$')
        self.assertIn("Tavio update check: 0.116.0 is out, this is 0.115.0", app.lines)
        self.assertEqual(self.calls(app, "oauthResult"), [["abc", None, "s1"]])
        self.assertEqual(app.close(), 0)

    def test_commands_from_the_page(self):
        site = self.site('{"version":"0.115.0"}', hold=False)
        box = self.sandbox()
        app = self.start(box, env={"TAVIO_UPDATE_URL": site.base}, script=RECORDER)
        app.wait_for(r"^Tavio update check: 0\.115\.0 is out, this is 0\.115\.0$")

        def post(handler, message):
            # The promise's outcome lands in window.__out[handler].
            app.eval("(window.__out ??= {})[%s] = 'pending'; window.webkit.messageHandlers.%s.postMessage(%s)"
                     ".then(v => window.__out[%s] = ['ok', v], e => window.__out[%s] = ['rejected', String(e)])"
                     % (json.dumps(handler), handler, json.dumps(message), json.dumps(handler), json.dumps(handler)) + "; 0")
            return app.wait_eval("window.__out[%s]" % json.dumps(handler), lambda v: v != "pending")

        authorize = ("https://ridewithgps.com/oauth/authorize?client_id=1&redirect_uri=tavio%3A%2F%2Foauth"
                     "&response_type=code&state=s1")
        self.assertEqual(post("rwgpsLogin", {"url": authorize}), ["ok", None])
        self.assertEqual(box.opened(), [[authorize]])
        self.assertEqual(self.calls(app, "oauthResult"), [])

        mark = app.mark()
        self.assertEqual(post("rwgpsLogin", {"url": "file:///etc/passwd"}), ["ok", None])
        self.assertEqual(self.calls(app, "oauthResult", mark), [[None, "Couldn't open the browser to log in"]])
        box.set_open_exit(3)
        self.assertEqual(post("rwgpsLogin", {"url": authorize}), ["ok", None])
        self.assertEqual(len(self.calls(app, "oauthResult", mark)), 2)
        box.set_open_exit(0)
        self.assertEqual(box.opened(), [[authorize], [authorize]])

        self.assertEqual(post("tavioUpdate", {"action": "install"}), ["ok", None])
        self.assertEqual(box.opened()[-1], [site.base])
        self.assertEqual(self.calls(app, "updateFailed"), [["Get the new Tavio from the page that just opened"]])

        for bad in [{"routeId": 12.5, "token": "t"}, {"routeId": -1, "token": "t"},
                    {"routeId": "5", "token": "t"}, {"routeId": 5, "token": 5}, {"token": "t"}]:
            with self.subTest(message=bad):
                self.assertEqual(post("tavioSendToDevice", bad)[0], "rejected")
        self.assertEqual(post("tavioUpdate", {"action": 7})[0], "rejected")
        self.assertEqual(len(box.opened()), 3)
        self.assertEqual(app.close(), 0)

    def test_second_start_without_a_link_only_raises_and_menu_items_without_a_file(self):
        box = self.sandbox()
        app = self.start(box, script=RECORDER)
        for item in ["toolbarLeft", "tour", "metric", "metric"]:
            app.send("menu " + item)
        app.wait_for(r'^tavio-test: call setUnits \["metric"\]$')
        harness.wait_until(lambda: len(self.calls(app, "setUnits")) == 2)
        self.assertEqual(self.calls(app, "setToolbarSide"), [["left"]])
        self.assertEqual(self.calls(app, "tour"), [[]])
        self.assertEqual(app.geometry()["checked"]["metric"], True)
        self.assertEqual(app.geometry()["checked"]["imperial"], False)
        with open(box.settings_file, newline="") as f:
            self.assertEqual(f.read(), '{\n  "sound": true,\n  "funToasts": true,\n  "units": "metric"\n}')

        for args in [[], ["tavio://OAUTH?code=x"], ["tavio://oauth?code=x", "extra"]]:
            with self.subTest(args=args):
                r = subprocess.run([harness.TAVIO_BIN, *args], env=box.env(self.display), cwd=box.home,
                                   timeout=30, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(app.eval("1"), 1)
        self.assertEqual(self.calls(app, "oauthResult"), [])
        self.assertEqual(app.close(), 0)

    def test_ending_while_the_update_check_waits(self):
        site = self.site('{"version":"9.0.0"}')  # never answers while the program runs
        for how in ["quit", "close", "menu restart"]:
            with self.subTest(how=how):
                app = self.start(env={"TAVIO_UPDATE_URL": site.base}, script=RECORDER)
                seen = site.requests
                harness.wait_until(lambda: site.requests > seen)
                mark = app.mark()
                app.send(how)
                self.assertEqual(app.wait_exit(10), 0)
                if how == "menu restart":
                    self.assertNotEqual(app.wait_ready(since=mark), app.pid)  # a new process took over
                    app.stop()
                self.assertEqual(self.calls(app, "showUpdate"), [])


if __name__ == "__main__":
    harness.main()
