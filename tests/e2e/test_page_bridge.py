"""What the shell gives a page of the main window, and what the page cannot do to the window."""
import re
import time
import unittest

from harness import AppTestCase, wait_for, x


class PageBridge(AppTestCase):
    def test_shell_scripts_run_first_in_the_top_document_only(self):
        self.site.home = "probe.html"
        app = self.start_app()
        app.main_window()
        probe = self.site.wait_report("probe")
        self.assertEqual(probe["bridge"], "object")
        self.assertEqual(probe["invoke"], "function")
        self.assertEqual(probe["globalApi"], "object")
        self.assertEqual(probe["post"], "undefined", "the native channel is taken away from page scripts")
        self.assertEqual(probe["childBridge"], "undefined", "frames get no shell scripts")
        self.assertIsNone(re.search(r"[0-9a-f]{32}", probe["invokeText"]), "the invoke key must not show")
        self.assertIn("AppleWebKit", probe["userAgent"])  # the engine's own user agent

    def test_calls_are_answered_with_the_shell_texts(self):
        self.site.home = "calls.html"
        app = self.start_app()
        app.main_window()
        calls = self.site.wait_report("calls")
        self.assertEqual(calls["unknown"], {"ok": False, "value": "Command no_such_command not found"})
        self.assertEqual(calls["caseDiffers"], {"ok": False, "value": "Command Open_External not found"})
        self.assertFalse(calls["cyclic"]["ok"])
        self.assertIn("TypeError", calls["cyclic"]["value"])
        self.assertIsNone(app.proc.poll())


class PageInput(AppTestCase):
    home = "input.html"

    def test_keyboard_and_wheel_do_not_zoom_and_devtools_stay_closed(self):
        app = self.start_app()
        wid = app.main_window()
        before = self.site.wait_report("metrics")
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        x("xdotool", "mousemove", "--window", wid, "400", "400", "click", "1")
        for combo in ("ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0", "F12", "ctrl+shift+i"):
            x("xdotool", "key", combo)
        x("xdotool", "keydown", "ctrl", "click", "4", "click", "4", "click", "5", "keyup", "ctrl")
        x("xdotool", "key", "Escape")
        # The input did arrive: the page saw the keys and the ctrl-wheel.
        wait_for(lambda: any(r.get("kind") == "key" and r.get("key") == "Escape" for r in self.site.reports),
                 what="the last key to reach the page")
        self.site.wait_report("wheel")
        self.assertTrue(any(r.get("kind") == "wheel" and r.get("ctrl") for r in self.site.reports))
        time.sleep(0.5)
        self.assertFalse([r for r in self.site.reports if r.get("kind") == "resized"], "the page was zoomed")
        self.assertEqual(app.windows(), [wid], "no inspector or other window opened")
        self.assertEqual(before["dpr"], 1)


if __name__ == "__main__":
    unittest.main()
