"""A page whose web process stops answering (a long computation): the window asks "The page isn't
responding" above it, and the user decides, with the keyboard as a person does: Wait keeps the page
and what it was doing, Reload starts it again. Once the page answers again, the question goes."""
import time
import unittest

from harness import AppTestCase, wait_for, x
from test_page_recovery import pixel

ASKED = "the web process is not responding"
WHITE = (255, 255, 255)  # the test page's; the bar above it is the theme's background


def bar_shown(wid):
    return pixel(wid, 600, 5) != WHITE


class HungPage(AppTestCase):
    home = "recovery/hang.html"

    def hung(self, app):
        """The page loaded and started to compute; input it cannot answer makes the engine see the hang."""
        wid = app.main_window()
        self.site.wait_report("loaded", timeout=30)
        time.sleep(1)
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        x("xdotool", "key", "a")  # a key the busy page cannot answer: WebKit then sees the hang
        wait_for(lambda: ASKED in app.error_text(), timeout=20, what="the question")
        wait_for(lambda: bar_shown(wid), what="the question's bar above the page")
        return wid

    def loads(self):
        return [r for r in self.site.reports if r["kind"] == "loaded"]

    def test_wait_lets_the_computation_finish(self):
        app = self.start_app()
        wid = self.hung(app)
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        x("xdotool", "key", "Return")  # Wait, which has the keyboard
        wait_for(lambda: not bar_shown(wid), timeout=3, what="the bar to go on Wait")
        self.assertNotIn("finished", [r["kind"] for r in self.site.reports], "gone only because the page answered")
        finished = self.site.wait_report("finished", timeout=30)
        self.assertEqual(finished["started"], self.loads()[0]["started"])  # the same document
        self.assertEqual(len(self.loads()), 1)
        self.assertEqual(app.error_text().count(ASKED), 1)
        self.assertIsNone(app.proc.poll())
        self.assertNotRegex(app.error_text(), "CRITICAL|WARNING")


class ForeverHungPage(AppTestCase):
    home = "recovery/hang-forever.html"

    def test_reload_starts_the_page_again(self):
        app = self.start_app()
        wid = HungPage.hung(self, app)
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        x("xdotool", "key", "Tab", "Return")  # from Wait to Reload
        wait_for(lambda: len([r for r in self.site.reports if r["kind"] == "loaded"]) == 2, timeout=30,
                 what="the page loaded again")
        self.assertNotIn("the web process ended", app.error_text())  # ended on purpose: no crash page
        self.assertIsNone(app.proc.poll())
        self.assertNotRegex(app.error_text(), "CRITICAL|WARNING")


if __name__ == "__main__":
    unittest.main()
