"""Off-site addresses the site opens in new windows reach the default handler; the rest stay in the engine."""
import time
import unittest

from harness import ACL, SCOPE, TITLE, TOO_LONG, AppTestCase, click_page, opened, wait_for, window_title


class NewWindows(AppTestCase):
    home = "newwindow.html"

    def test_window_open_cases(self):
        app = self.start_app()
        main = app.main_window()
        count = self.site.wait_report("newwindow-ready")["count"]
        # One case per click: the engine opens a pop-up only on the user's activation.
        for done in range(1, count + 1):
            click_page(main)
            wait_for(lambda: any(r.get("kind") == "newwindow-case" and r["done"] == done for r in self.site.reports),
                     what=f"case {done}")
            wait_for(lambda: app.windows() == [main], what=f"the pop-up of case {done} to go")
        report = self.site.wait_report("newwindow")
        cases = report["cases"]  # the table test_new_window_script_in_chromium runs too
        self.assertEqual(report["results"], {c["name"]: c["expect"] for c in cases})
        # The real launcher handed exactly the in-scope, serialised addresses to the default handler,
        # and the engine's pop-up for a mail address, opened on a click, went to the mail app.
        want = [c["url"] for c in cases if c.get("launched")] + ["mailto:someone@example.org"]
        wait_for(lambda: len(opened(self.opened_log)) >= len(want), what="the default handler")
        time.sleep(0.3)
        self.assertEqual(sorted(opened(self.opened_log)), sorted(want))

    def test_on_site_window_open_gets_a_plain_engine_popup(self):
        self.site.home = "popup.html"
        app = self.start_app()
        main = app.main_window()
        self.site.wait_report("opener-loaded")
        click_page(main)
        popup = self.site.wait_report("popup")
        # The pop-up shares the site's session.
        self.assertEqual(popup["cookie"], "shared=yes")
        self.assertTrue(popup["hasOpener"])
        window = wait_for(lambda: next((w for w in app.windows() if window_title(w) == "Engine pop-up"), None),
                          what="the pop-up window")
        self.assertNotEqual(window, main)
        app.close(window)  # closing the pop-up leaves the app running
        wait_for(lambda: window not in app.windows(), what="the pop-up to close")
        self.assertIsNone(app.proc.poll())
        app.close(main)
        self.assertEqual(app.wait(), 0)


class OpenExternalFromThePage(AppTestCase):
    home = "openexternal.html"

    def test_arguments_scope_and_burst(self):
        app = self.start_app()
        main = app.main_window()
        report = self.site.wait_report("open_external", timeout=60)
        results = report["results"]
        arg = "invalid args `url` for command `open_external`: "
        scope = SCOPE
        expected = {
            "plain": (True, None),
            "extra members": (True, None),
            "space": (True, None),
            "control character": (True, None),
            "lone surrogate": (True, None),
            "upper-case scheme": (False, scope),
            "javascript": (False, scope),
            "file": (False, scope),
            "UNC": (False, scope),
            "null": (False, arg + "invalid type: null, expected a string"),
            "number": (False, arg + "invalid type: integer `5`, expected a string"),
            "fraction": (False, arg + "invalid type: floating point `1.5`, expected a string"),
            "boolean": (False, arg + "invalid type: boolean `true`, expected a string"),
            "array": (False, arg + "invalid type: sequence, expected a string"),
            "nested": (False, arg + "invalid type: map, expected a string"),
            "missing": (False, arg + "command open_external missing required key url"),
            "no args": (False, arg + "command open_external missing required key url"),
            "string args": (False, arg + "command open_external missing required key url"),
            "typed array": (False, arg + "command open_external expected a value for key url but the IPC call used a bytes payload"),
            "array buffer": (False, arg + "command open_external expected a value for key url but the IPC call used a bytes payload"),
        }
        for name, (ok, value) in expected.items():
            self.assertEqual((results[name]["ok"], results[name]["value"]), (ok, value), name)
        # A NUL would cut the address the OS sees short of the one the scope passed: refused.
        self.assertEqual(results["NUL character"], {"ok": False, "value": "the address contains a NUL character"})
        # No handler could receive a megabyte on its command line: refused before any matching.
        self.assertEqual(results["one megabyte"], {"ok": False, "value": TOO_LONG})
        self.assertEqual(report["burst"], 300)
        self.assertTrue(report["burstOk"])

        # Without the user's input nothing reached the handler: the bar asks about one of them.
        time.sleep(1)
        self.assertEqual(opened(self.opened_log), [])
        # One click, one address, as the page gave it.
        launched = ["https://example.org/plain", "https://example.org/extra", "https://exa mple.org/",
                    "https://ab\x01c", "https://ab\ufffdc"]
        for n in range(1, len(launched) + 1):
            click_page(main)
            wait_for(lambda: len(opened(self.opened_log)) >= n, what=f"launch {n}")
        time.sleep(0.3)
        self.assertEqual(opened(self.opened_log), launched)
        self.assertIsNone(app.proc.poll())


class LinkClicksOnTheProductSite(AppTestCase):
    home = "linkclick-app.html"

    def test_taken_clicks_are_cancelled_and_refused(self):
        app = self.start_app()
        app.main_window()
        report = self.site.wait_report("linkclick")
        taken = 0
        for case in report["cases"]:
            if case.get("refuse") or case.get("stop"):
                continue
            prevented = report["results"][case["name"]]["prevented"]
            self.assertEqual(prevented, case["expect"] == "open", case["name"])
            taken += case["expect"] == "open"
        # Each taken click's call was refused, and the refusal surfaced as an unhandled rejection.
        self.assertEqual(report["unhandled"], [ACL.format("plugin:shell|open")] * taken)
        time.sleep(0.3)
        self.assertEqual(opened(self.opened_log), [], "nothing opens from the product site")
        self.assertEqual(len(app.windows()), 1, "and no window")


class LinkClickSetUpInWebKit(AppTestCase):
    """The set-up checks of the link-click table, in documents of the app's own engine."""
    home = "linkclick.html"

    def test_documents_at_each_stage_of_loading(self):
        app = self.start_app()
        app.main_window()
        frames = self.site.wait_report("linkclick-frames")["frames"]
        link = [["plugin:shell|open", {"path": "https://example.org/frame"}]]
        for name in ("interactive", "complete"):
            self.assertTrue(frames[name].get("prevented"), name)
            self.assertEqual(frames[name]["invoked"], link, name)
        no_body = frames["loading-no-body"]
        self.assertEqual(no_body["readyState"], "loading")
        self.assertTrue(no_body["sawBody"])
        self.assertFalse(no_body.get("prevented"))
        self.assertEqual(no_body["invoked"], [])
        no_bridge = frames["complete-no-bridge"]
        self.assertTrue(no_bridge.get("prevented"))
        self.assertEqual(no_bridge["errors"], [])
        self.assertEqual(len(no_bridge["unhandled"]), 1)
        self.assertTrue(no_bridge["unhandled"][0].startswith("TypeError"), no_bridge["unhandled"])


if __name__ == "__main__":
    unittest.main()
