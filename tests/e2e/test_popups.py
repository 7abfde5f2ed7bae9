"""The engine's own pop-up windows: only on the user's click or key in the page, one per input,
at most 20 open at once, and with the main window's browser keys."""
import time
import unittest

from harness import AppTestCase, click_page, wait_for, window_title, x

LIMIT = 20  # norva/guard/popups.hpp max_open_popups


def press(*keys):
    x("xdotool", "key", "--delay", "80", *keys)


class Popups(AppTestCase):
    home = "popups/flood.html"

    def reports(self, kind):
        return [r for r in self.site.reports if r.get("kind") == kind]

    def click_flood(self, app, main, clicks):
        """Clicks the flood page once more and returns what its 150 window.open calls got, once
        every window it got has mapped (so that the next click lands on the page again)."""
        before = len(self.reports("flood"))
        click_page(main)
        wait_for(lambda: len(self.reports("flood")) > before, what=f"click {clicks}'s flood")
        got = self.reports("flood")[-1]["got"]
        wait_for(lambda: len(app.windows()) >= min(clicks, LIMIT) + 1, what=f"the pop-up of click {clicks}")
        return got

    def test_a_flood_opens_nothing_without_a_click_and_one_window_per_click(self):
        app = self.start_app()
        main = app.main_window()
        self.assertEqual(self.site.wait_report("flood")["got"], 0, "window.open without a click got a window")
        time.sleep(1)
        self.assertEqual(app.windows(), [main])
        self.assertEqual(self.reports("child"), [])

        self.assertEqual(self.click_flood(app, main, 1), 1)  # the click's activation goes to its first call
        time.sleep(1)
        self.assertEqual(len(app.windows()), 2)
        self.assertEqual(len(self.reports("child")), 1)
        self.assertEqual(window_title(next(w for w in app.windows() if w != main)), "Flood child")
        self.assertIsNone(app.proc.poll())

    def test_clicks_open_at_most_twenty_at_once(self):
        app = self.start_app()
        main = app.main_window()
        self.site.wait_report("flood")
        got = [self.click_flood(app, main, n) for n in range(1, LIMIT + 1)]
        self.assertEqual(got, [1] * LIMIT)
        for n in range(LIMIT + 1, LIMIT + 4):
            self.assertEqual(self.click_flood(app, main, n), 0, "a click beyond the limit got a window")
        time.sleep(1)
        self.assertEqual(len(app.windows()), LIMIT + 1)

        # The limit counts the windows open now: once one closes, a click opens one again.
        popup = next(w for w in app.windows() if w != main)
        app.close(popup)
        wait_for(lambda: popup not in app.windows(), what="the pop-up to close")
        self.assertEqual(self.click_flood(app, main, LIMIT), 1)
        time.sleep(1)
        self.assertEqual(len(app.windows()), LIMIT + 1)
        self.assertIsNone(app.proc.poll())

    def test_the_browser_keys_work_in_a_popup(self):
        self.site.home = "popups/open-keys.html"
        app = self.start_app()
        main = app.main_window()
        self.site.wait_report("opener-loaded")
        click_page(main)
        popup = wait_for(lambda: next((w for w in app.windows() if window_title(w) == "Keys"), None),
                         what="the pop-up")
        self.site.wait_report("loaded")
        x("xdotool", "windowactivate", "--sync", popup, check=False)
        x("xdotool", "mousemove", "--window", popup, "400", "500", "click", "1")  # the page has the keyboard
        keys_seen = lambda: [r["key"] for r in self.reports("key")]

        loads = len(self.reports("loaded"))
        press("F5")
        wait_for(lambda: len(self.reports("loaded")) > loads, what="F5 to reload the pop-up")
        self.assertEqual(self.reports("loaded")[-1]["type"], "reload")

        press("ctrl+f")
        time.sleep(0.5)  # the find bar takes the keyboard
        x("xdotool", "type", "--delay", "60", "needle")
        wait_for(lambda: any(r.get("in") == "first" and r["text"] == "needle" for r in self.reports("selection")),
                 what="find to select the first match")
        press("Escape")
        press("x")
        wait_for(lambda: "x" in keys_seen(), what="the page to have the keyboard again")
        self.assertEqual([k for k in keys_seen() if k not in ("Control", "Shift", "x")], ["F5", "f"],
                         "the page did not see F5 and Ctrl+F first, or saw a key typed in the find bar")
        self.assertEqual(app.windows().count(main), 1)
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
