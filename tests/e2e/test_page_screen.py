"""What a page may do to the window around it: full screen stays inside the web view, and a
page that prints again after every cancel neither keeps the dialog up nor the window from closing."""
import time
import unittest

from harness import AppTestCase, client_geometry, wait_for, wm_state, x
from test_permission_prompts import click


class PageScreen(AppTestCase):
    def start(self, page):
        self.site.home = page
        app = self.start_app()
        wid = app.main_window()
        return app, wid

    def test_full_screen_fills_the_view_and_the_window_keeps_its_frame(self):
        app, wid = self.start("screen/fullscreen.html")
        self.site.wait_report("loaded")
        before = client_geometry(wid)
        click(wid, 500, 500)
        self.assertEqual(self.site.wait_report("fullscreen")["element"], True, "the element is the page's full screen")
        time.sleep(0.5)
        self.assertNotIn("FULLSCREEN", wm_state(wid))
        self.assertEqual(client_geometry(wid), before, "the window left its place")
        # Escape, typed, leaves it.
        x("xdotool", "key", "Escape")
        wait_for(lambda: any(r.get("kind") == "change" and r["element"] is False for r in self.site.reports),
                 what="the element to leave full screen")

    def test_a_print_loop_lets_the_user_go(self):
        app, wid = self.start("screen/print-loop.html")
        self.site.wait_report("printing")
        dialog = wait_for(lambda: next((w for w in app.windows() if w != wid), None), what="the print dialog")
        x("xdotool", "windowactivate", "--sync", dialog, check=False)
        x("xdotool", "key", "Escape")
        wait_for(lambda: dialog not in app.windows(), what="the dialog to go")
        time.sleep(0.5)  # the page asked again 10 ms later: it waits a second
        self.assertEqual(app.windows(), [wid], "the page's next dialog came at once")
        # The page prints again at once; the dialog comes back only later, and the window takes its
        # close button even with the dialog up.
        wait_for(lambda: next((w for w in app.windows() if w != wid), None), what="the dialog again")
        app.close(wid)
        self.assertEqual(app.wait(timeout=10), 0, "the window did not close")


if __name__ == "__main__":
    unittest.main()
