"""The page first: every browser key goes to the page before the window acts on it, and a key the
page takes (preventDefault) does nothing else, as in Chromium and WebView2; only closing the
window, and back and forward, are the window's own. A page that takes Ctrl+F and F3 still leaves
the user the find bar, from the context menu, and the bar says which match it is on. Read over the
accessibility bus; run with Debian's own Python: python3-pyatspi belongs to it."""
import time
import unittest

import accessibility as a11y
from accessibility import press, setUpModule, tearDownModule  # noqa: F401 (the suite's own bus)
from accessibility import AppOnTheBus, find, node_name, nodes
from harness import wait_for, window_title, x


class PageTakesKeys(AppOnTheBus):
    home = "keys/takes.html"

    def setUp(self):
        super().setUp()
        x("xdotool", "mousemove", "--window", self.window, "900", "700", "click", "1")  # the page has the keyboard

    def taken(self):
        return [r["key"] for r in self.site.reports if r.get("kind") == "taken"]

    def find_bar_showing(self):
        return any(n.getRole() == a11y.pyatspi.ROLE_TOOL_BAR and node_name(n) == "Find in page" for n in nodes(self.root))

    def test_keys_the_page_takes_do_nothing_else(self):
        home_requests = lambda: len([p for p, _ in self.site.requests if p == "/"])  # noqa: E731
        before = home_requests()
        keys = (("ctrl+f", "f"), ("F3", "F3"), ("ctrl+g", "g"), ("ctrl+r", "r"), ("F5", "F5"), ("ctrl+p", "p"),
                ("F6", "F6"))
        for combo, key in keys:
            press(combo)
            wait_for(lambda: key in self.taken(), what=f"the page to take {combo}")
        time.sleep(1)  # anything the window would do has shown by now
        self.assertEqual(home_requests(), before, "a reload key taken by the page reloaded it")
        self.assertFalse(self.find_bar_showing(), "a find key taken by the page opened the find bar")
        self.assertNotIn("Print", [window_title(w) for w in self.app.windows()])
        # The keyboard stayed in the page: F6 did not move it to a bar.
        seen = len(self.taken())
        press("ctrl+k")
        wait_for(lambda: len(self.taken()) > seen, what="the page to keep the keyboard")

    def test_the_context_menu_still_finds_and_the_bar_says_which_match(self):
        press("ctrl+f")
        wait_for(lambda: "f" in self.taken(), what="the page to take Ctrl+F")
        x("xdotool", "mousemove", "--window", self.window, "900", "700", "click", "3")
        item = find(self.root, a11y.pyatspi.ROLE_MENU_ITEM, "Find in page")
        press("Up", "Up", "Return")  # the menu's last but one item (before Downloads), as a keyboard user picks it
        find(self.root, a11y.pyatspi.ROLE_TOOL_BAR, "Find in page")
        x("xdotool", "type", "--delay", "60", "needle")
        status = lambda text: find(self.root, a11y.pyatspi.ROLE_LABEL, text)  # noqa: E731
        status("1 of 3")
        for combo, shown in (("Return", "2 of 3"), ("Return", "3 of 3"), ("Return", "1 of 3"),
                             ("shift+Return", "3 of 3"), ("F3", "1 of 3")):
            press(combo)
            status(shown)
        x("xdotool", "type", "--delay", "60", "s")  # "needles" is nowhere
        status("No matches")
        del item

    def test_ctrl_w_is_the_windows_own(self):
        press("ctrl+w")
        self.assertEqual(self.app.wait(), 0)
        self.assertNotIn("w", self.taken())


if __name__ == "__main__":
    unittest.main()
