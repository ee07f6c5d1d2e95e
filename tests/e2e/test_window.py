"""Window "main", the settings globals, the URL-scheme registration and the page bridge."""

import json
import os
import re
import shutil

import harness


class WindowTest(harness.TavioTestCase):

    def test_fresh_start_window_globals_and_registration(self):
        box = self.sandbox()
        os.makedirs(box.config, exist_ok=True)
        with open(os.path.join(box.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tavio=old.desktop;\n\n"
                    "[Added Associations]\nimage/png=gimp.desktop;\n")
        app = self.start(box)

        g = app.geometry()
        self.assertEqual(g["title"], "Tavio")
        self.assertEqual((g["viewWidth"], g["viewHeight"]), (1280, 820))
        self.assertEqual((g["minWidth"], g["minHeight"] - g["menuHeight"]), (800, 560))
        self.assertEqual(g["checked"], {"sound": True, "funToasts": True, "imperial": True, "metric": False})
        self.assertEqual(app.eval("[innerWidth, innerHeight]"), [1280, 820])
        self.assertEqual(app.eval("[window.tavioSound, window.tavioFunToasts, window.tavioUnits]"),
                         [True, True, "imperial"])

        # What the X server sees: the title and the size hints of the top-level window.
        if shutil.which("xprop"):
            wid = harness.x_tool(self.display, "xdotool", "search", "--onlyvisible", "--name", "^Tavio$").split()[0]
            props = harness.x_tool(self.display, "xprop", "-id", wid, "WM_NAME", "WM_NORMAL_HINTS", "_NET_WM_ICON")
            self.assertIn('WM_NAME(STRING) = "Tavio"', props)
            self.assertTrue(re.search(r"_NET_WM_ICON\(CARDINAL\) = \s*Icon \(\d+ x \d+\)", props), "no window icon")
            self.assertRegex(props, r"minimum size: 800 by %d" % (560 + g["menuHeight"]))

        # Nothing is written at start.
        self.assertFalse(os.path.exists(box.settings_file))

        entry = open(os.path.join(box.data, "applications", "com.qorvent.coursemill.desktop")).read()
        self.assertIn('\nExec="%s" %%u\n' % os.path.realpath(harness.TAVIO_BIN), entry)
        self.assertIn("\nMimeType=x-scheme-handler/tavio;\n", entry)
        mimeapps = open(os.path.join(box.config, "mimeapps.list")).read()
        self.assertEqual(mimeapps,
                         "[Default Applications]\ntext/html=firefox.desktop\n"
                         "x-scheme-handler/tavio=com.qorvent.coursemill.desktop;\n\n"
                         "[Added Associations]\nimage/png=gimp.desktop;\n")
        self.assertEqual(app.close(), 0)
        self.assertFalse(os.path.exists(box.settings_file))

    def test_settings_reach_the_page_and_the_menu(self):
        cases = [
            ('{"units":"metric"}', [True, True, "metric"], True),
            ('[false,false]', [False, False, "imperial"], False),
            ('{"units":"metric","units":"metric"}', [True, True, "imperial"], False),
            ('\ufeff{"units":"metric"}', [True, True, "imperial"], False),
            ('{"units":"x\\"y</script>"}', [True, True, 'x"y</script>'], False),
            ('{"units": "metric", "sound": fals', [True, True, "imperial"], False),
        ]
        for text, want, metric in cases:
            with self.subTest(text=text):
                box = self.sandbox()
                box.write_settings(text)
                app = self.start(box)
                self.assertEqual(app.eval("[window.tavioSound, window.tavioFunToasts, window.tavioUnits]"), want)
                g = app.geometry()
                self.assertEqual((g["checked"]["metric"], g["checked"]["imperial"]), (metric, not metric))
                self.assertEqual(app.close(), 0)
                with open(box.settings_file, newline="") as f:
                    self.assertEqual(f.read(), text)

    def test_menu_change_sets_marks_and_a_reload_keeps_the_start_globals(self):
        box = self.sandbox()
        app = self.start(box)
        app.send("menu metric")
        harness.wait_until(lambda: os.path.exists(box.settings_file))
        g = app.geometry()
        self.assertEqual((g["checked"]["imperial"], g["checked"]["metric"]), (False, True))
        with open(box.settings_file, newline="") as f:
            self.assertEqual(f.read(), '{\n  "sound": true,\n  "funToasts": true,\n  "units": "metric"\n}')
        since = app.mark()
        app.eval("location.reload(); 0")
        app.wait_for(r"^tavio-test: page-loaded ", since=since)
        self.assertEqual(app.eval("window.tavioUnits"), "imperial")
        self.assertEqual(app.close(), 0)

    def test_own_origin_assets_and_config_json(self):
        box = self.sandbox()
        app = self.start(box)
        fetch = ("fetch(%s).then(r => Promise.all([r.status, r.headers.get('content-type'), r.text()]))"
                 ".then(v => window.__r = [v[0], v[1], v[2].length])")
        for path, status, ctype in [
            ("/vendor/maplibre-gl-worker.mjs", 200, "text/javascript"),
            ("/fonts/PixelifySans.woff2", 200, "font/woff2"),
            ("/no/such/file.js", 200, "text/html"),
            ("/config.json", 404, None),
        ]:
            with self.subTest(path=path):
                app.eval("window.__r = null; " + fetch % json.dumps(path) + "; 0")
                got = app.wait_eval("window.__r")
                self.assertEqual(got[0], status)
                if ctype:
                    self.assertEqual(got[1], ctype)
        self.assertEqual(app.close(), 0)

        os.makedirs(box.app_config, exist_ok=True)
        with open(os.path.join(box.app_config, "config.json"), "w") as f:
            f.write('{"oauthClientId":"id-1","oauthClientSecret":"s"}')
        app = self.start(box)
        app.eval("window.__r = null; fetch('/config.json').then(r => r.json()).then(j => window.__r = j); 0")
        self.assertEqual(app.wait_eval("window.__r")["oauthClientId"], "id-1")
        self.assertEqual(app.close(), 0)

    def test_web_storage_survives_a_restart_of_the_program(self):
        box = self.sandbox()
        app = self.start(box)
        app.eval("localStorage.setItem('coursemill.e2e', 'kept'); 0")
        self.assertEqual(app.close(), 0)
        app = self.start(box)
        self.assertEqual(app.eval("localStorage.getItem('coursemill.e2e')"), "kept")
        self.assertEqual(app.close(), 0)


BRIDGE_SCRIPT = r"""
(() => {
  const say = (t) => window.webkit.messageHandlers.tavioTest.postMessage(String(t));
  window.__say = say;
  window.__settle = (name, p) => p.then(v => say(name + ' resolved ' + JSON.stringify(v)),
                                        e => say(name + ' rejected ' + e.message));
})();
"""


class BridgeTest(harness.TavioTestCase):

    def test_handlers_links_and_navigation(self):
        box = self.sandbox()
        app = self.start(box, script=BRIDGE_SCRIPT)
        self.assertEqual(
            app.eval("['rwgpsLogin','tavioUpdate','tavioSendToDevice'].map(n => typeof window.webkit.messageHandlers[n].postMessage)"),
            ["function", "function", "function"])

        # A missing or mistyped argument rejects the promise.
        since = app.mark()
        app.eval("__settle('bad', window.webkit.messageHandlers.tavioSendToDevice.postMessage({routeId: 1.5, token: 't'})); 0")
        app.wait_for(r"^tavio-test: bad rejected .+", since=since)
        app.eval("__settle('none', window.webkit.messageHandlers.rwgpsLogin.postMessage({})); 0")
        app.wait_for(r"^tavio-test: none rejected .+", since=since)
        with self.assertRaises(AssertionError):
            app.eval("window.webkit.messageHandlers.tavioUpdate.postMessage()")

        # target="_blank": a click inside the link opens its absolute address, and the page still sees it.
        app.eval("""(() => {
            const a = document.createElement('a'); a.target = '_blank'; a.href = 'https://example.com/r?x=1&y=%22';
            a.innerHTML = '<span id="in">in</span>'; document.body.append(a);
            const m = document.createElement('a'); m.target = '_blank'; m.href = 'mailto:me@example.com';
            m.id = 'mail'; document.body.append(m);
            const p = document.createElement('a'); p.href = 'https://example.com/plain'; p.id = 'plain';
            document.body.append(p);
            window.__seen = 0; document.addEventListener('click', () => window.__seen++);
            document.getElementById('in').click();
            document.getElementById('mail').click();
            p.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true}));
            return 0; })()""")
        app.wait_eval("window.__seen", lambda v: v == 3)
        harness.wait_until(lambda: box.opened())
        app.send("open https://example.com/after")
        app.wait_for(r"^tavio-test: opened ok$")
        self.assertEqual(box.opened(), [["https://example.com/r?x=1&y=%22"], ["https://example.com/after"]])

        # The main frame never leaves the own origin.
        app.eval("location.href = 'https://example.org/elsewhere'; 0")
        app.eval("window.__still = 1; 0")
        self.assertEqual(app.eval("[location.href, window.__still]"), ["tavio-app://main/index.html", 1])

        # Page calls from another thread arrive on the page in the order made.
        app.eval("window.coursemill = window.coursemill || {}; window.__calls = []; window.coursemill.e2eCall = (i) => window.__calls.push(i); 0")
        app.send("call-from-thread 50 e2eCall")
        self.assertEqual(app.wait_eval("window.__calls", lambda v: len(v) == 50), list(range(50)))
        self.assertEqual(app.close(), 0)

    def test_failing_opener_is_reported(self):
        box = self.sandbox()
        box.set_open_exit(3)
        app = self.start(box)
        app.send("open https://example.com/x")
        app.wait_for(r"^tavio-test: opened failed$")
        self.assertEqual(box.opened(), [["https://example.com/x"]])
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    harness.main()
