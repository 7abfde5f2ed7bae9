"""The browser keys: reload, back and forward, print, find in page. Each is pressed in the real
window; the page sees each first (test_page_keys: a page that takes them), except back and
forward, which it never sees, and nothing typed in the find bar reaches it."""
import unittest

from harness import AppTestCase, wait_for, window_title, x
from screen import Shot


def press(*keys):
    x("xdotool", "key", "--delay", "80", *keys)


def is_red(rgb):
    r, g, b = rgb
    return r > 150 and g < 80 and b < 80


def is_yellow(rgb):
    r, g, b = rgb
    return r > 220 and g > 220 and b < 80


def highlighted(wid):
    """Whether the page shows find highlights (yellow) where its text is."""
    return Shot(wid).find(is_yellow, 0, 0, 700, 600) is not None


def top_right(wid):
    """The window's top right corner, where the find bar shows: (its pixels, its red box)."""
    shot = Shot(wid)
    area = (shot.width - 700, 0, 700, 60)
    return shot.region(*area), shot.find(is_red, *area)


class BrowserKeys(AppTestCase):
    home = "keys/page.html"

    def start(self):
        app = self.start_app()
        wid = app.main_window()
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        self.site.wait_report("loaded")
        x("xdotool", "mousemove", "--window", wid, "900", "800", "click", "1")  # the page has the keyboard
        return app, wid

    def reports(self, kind):
        return [r for r in self.site.reports if r.get("kind") == kind]

    def keys_seen(self):
        return [r["key"] for r in self.reports("key")]

    def wait_key(self, key):
        """Presses a key the page should get, and waits for it: every key before it has arrived."""
        press(key)
        wait_for(lambda: key in self.keys_seen(), what=f"the page to see {key}")

    def test_reload_keys_load_the_page_again(self):
        app, wid = self.start()
        requests = lambda: [p for p, _ in self.site.requests if p == "/"]  # the home page
        for combo in ("F5", "ctrl+r", "shift+F5", "ctrl+shift+r"):
            with self.subTest(combo):
                count, loads = len(requests()), len(self.reports("loaded"))
                press(combo)
                wait_for(lambda: len(requests()) > count, what=f"{combo} to request the page again")
                wait_for(lambda: len(self.reports("loaded")) > loads, what="the page to load again")
                self.assertEqual(self.reports("loaded")[-1]["type"], "reload")
        self.wait_key("x")
        self.assertEqual([k for k in self.keys_seen() if k not in ("Control", "Shift", "x")], ["F5", "r", "F5", "R"],
                         "each reload key reaches the page first")

    def test_alt_left_and_right_walk_the_history(self):
        self.site.home = "keys/one.html"
        app = self.start_app()
        wid = app.main_window()
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        shown = lambda: [r["page"] for r in self.reports("shown")]
        wait_for(lambda: shown() == ["one"], what="page one")
        x("xdotool", "mousemove", "--window", wid, "900", "600", "click", "1")  # its link to page two
        wait_for(lambda: shown() == ["one", "two"], what="page two")
        press("alt+Left")
        wait_for(lambda: shown() == ["one", "two", "one"], what="Alt+Left to go back")
        press("alt+Right")
        wait_for(lambda: shown() == ["one", "two", "one", "two"], what="Alt+Right to go forward")
        self.wait_key("x")
        self.assertEqual([k for k in self.keys_seen() if k not in ("Alt", "x")], [], "the page saw Alt+arrows")

    def test_ctrl_p_opens_the_print_dialog(self):
        app, wid = self.start()
        press("ctrl+p")
        dialog = wait_for(lambda: next((w for w in app.windows() if window_title(w) == "Print"), None),
                          what="the print dialog")
        press("Escape")  # cancels it
        wait_for(lambda: dialog not in app.windows(), what="the print dialog to close")
        self.assertEqual(app.windows(), [wid])
        x("xdotool", "mousemove", "--window", wid, "900", "800", "click", "1")
        self.wait_key("x")
        self.assertIn("p", self.keys_seen(), "Ctrl+P reaches the page first")
        self.assertIsNone(app.proc.poll())

    def test_ctrl_f_finds_in_page(self):
        app, wid = self.start()
        closed = lambda: set(top_right(wid)[0]) == {255}  # only the page's white there
        wait_for(closed, what="the page to paint")
        # The newest selection the page reported (reports may overtake each other).
        selection = lambda: max(self.reports("selection"), key=lambda r: r["seq"], default={})
        press("ctrl+f")
        wait_for(lambda: not closed(), what="the find bar")
        x("xdotool", "type", "--delay", "60", "needle")
        wait_for(lambda: selection().get("in") == "first", what="the first match")
        # Enter and F3 go forward, with Shift back, wrapping at the end.
        for combo, where in (("Return", "second"), ("Return", "third"), ("Return", "first"),
                             ("shift+Return", "third"), ("F3", "first"), ("shift+F3", "third")):
            press(combo)
            wait_for(lambda: selection().get("in") == where, what=f"{combo} to select the match in {where}")
        self.assertEqual(selection()["text"], "needle")
        self.assertTrue(highlighted(wid))

        press("Escape")  # closes the bar and clears the highlights
        wait_for(closed, what="the find bar to close")
        wait_for(lambda: not highlighted(wid), what="the highlights to go")
        self.wait_key("x")  # the keyboard is back with the page
        self.assertEqual([k for k in self.keys_seen() if k not in ("Control", "Shift", "x")], ["f"],
                         "the page saw a key meant for the find bar, or not Ctrl+F first")

        press("ctrl+f")  # opens again with the last text selected: typing replaces it
        wait_for(lambda: not closed(), what="the find bar again")
        x("xdotool", "type", "--delay", "60", "hay")
        wait_for(lambda: selection().get("text") == "hay", what="a new search replacing the old text")
        x("xdotool", "type", "--delay", "60", "zz")  # "hayzz" is nowhere: the entry turns red
        wait_for(lambda: top_right(wid)[1], what="No matches")
        press("Escape")
        wait_for(closed, what="the find bar to close")


if __name__ == "__main__":
    unittest.main()
