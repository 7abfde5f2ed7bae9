"""What the window shows when the site cannot be reached or the web process ends, and how it recovers."""
import os
import re
import signal
import time
import unittest

from harness import AppTestCase, wait_for, web_processes, x
from screen import Shot
from server import Site

PAGE_BACKGROUND = (244, 245, 247)  # the recovery page's own colour; the test pages are white
GO_BACK = (225, 229, 238)  # the "Go back" button's
GONE = "http://127.0.0.1:47197/gone"  # nothing listens there: refused at once


def pixel(wid, px, py):
    out = x("import", "-silent", "-window", wid, "-crop", f"1x1+{px}+{py}", "-depth", "8", "txt:-")
    colour = re.search(r"#([0-9A-Fa-f]{6})", out).group(1)
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))



class Recovery(AppTestCase):
    home = "recovery/back.html"

    def requests_for(self, path):
        return sum(1 for p, _ in self.site.requests if p == path)

    def test_unreachable_site_shows_the_page_and_comes_back_by_itself(self):
        self.site.stop()
        app = self.start_app()
        wid = app.main_window()
        wait_for(lambda: "could not load http://127.0.0.1:47180/" in app.error_text(), what="the failed load")
        wait_for(lambda: pixel(wid, 40, 300) == PAGE_BACKGROUND, what="the recovery page")
        self.assertIn("Connection refused", app.error_text())

        self.site = Site().start()  # the site comes back: no click needed
        self.site.home = self.home
        report = self.site.wait_report("back", timeout=30)
        self.assertEqual(report["href"], "http://127.0.0.1:47180/")
        wait_for(lambda: pixel(wid, 40, 300) == (255, 255, 255), what="the site's page")
        self.assertIsNone(app.proc.poll())

    def test_ended_web_process_reloads_and_a_loop_stops_reloading(self):
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("back")
        for crash in range(1, 4):
            loaded = self.requests_for("/recovery/back.html") + self.requests_for("/")
            before = len(self.site.reports)
            os.kill(wait_for(lambda: web_processes(app.proc.pid), what="the web process")[0], signal.SIGKILL)
            wait_for(lambda: app.error_text().count("the web process ended") == crash, what="the end to be seen")
            wait_for(lambda: pixel(wid, 40, 300) == PAGE_BACKGROUND, what="the reload page")
            if crash < 3:
                self.site.wait_report("back", after=before, timeout=30)  # reloaded by itself
            else:
                self.assertIn("not reloading by itself", app.error_text())
                time.sleep(6)
                self.assertEqual(self.requests_for("/recovery/back.html") + self.requests_for("/"), loaded)
                self.assertEqual(pixel(wid, 40, 300), PAGE_BACKGROUND)
        self.assertIsNone(app.proc.poll())


def go_back_button(wid):
    """Where the recovery page's "Go back" button is, in the window, or None."""
    shot = Shot(wid)
    return shot.find(lambda c: c == GO_BACK, 0, 0, shot.width, shot.height, min_run=20)


class RecoveryHistory(AppTestCase):
    """The recovery page keeps one history entry however often it tries again, and offers to go
    back only when there is a page before it."""
    home = "recovery/link.html"

    def fail_and_retry(self, app):
        """Follows the page's link to the refusing site; returns once the failed page has been
        tried again twice by itself."""
        wid = app.main_window()
        self.site.wait_report("shown", timeout=30)
        x("xdotool", "mousemove", "--window", wid, "400", "300", "click", "1")
        wait_for(lambda: app.error_text().count(f"could not load {GONE}") >= 3, timeout=30,
                 what="two attempts after the first")
        wait_for(lambda: pixel(wid, 40, 300) == PAGE_BACKGROUND, what="the recovery page")
        return wid

    def test_one_alt_left_after_retries_returns_to_the_page_before(self):
        app = self.start_app()
        wid = self.fail_and_retry(app)
        shown = len([r for r in self.site.reports if r["kind"] == "shown"])
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        x("xdotool", "key", "alt+Left")
        wait_for(lambda: len([r for r in self.site.reports if r["kind"] == "shown"]) > shown,
                 what="the page before, after one Alt+Left")
        wait_for(lambda: pixel(wid, 40, 300) == (255, 255, 255), what="the page before to paint")

    def test_go_back_shows_only_with_a_page_before_and_returns_to_it(self):
        self.site.stop()
        app = self.start_app()
        wid = app.main_window()
        # The first page fails: shown, then tried again once, never with a page before it.
        for attempts in (1, 2):
            wait_for(lambda: app.error_text().count("could not load http://127.0.0.1:47180/") >= attempts,
                     timeout=20, what=f"attempt {attempts}")
            wait_for(lambda: pixel(wid, 40, 300) == PAGE_BACKGROUND, what="the recovery page")
            time.sleep(0.5)  # painted in full
            self.assertIsNone(go_back_button(wid))
        self.site = Site().start()  # it comes back by itself; now a page fails after it
        self.site.home = self.home
        self.fail_and_retry(app)
        button = wait_for(lambda: go_back_button(wid), what="the Go back button")
        shown = len([r for r in self.site.reports if r["kind"] == "shown"])
        x("xdotool", "mousemove", "--window", wid, str(button[0] + button[2] // 2), str(button[1] + button[3] // 2),
          "click", "1")
        report = self.site.wait_report("shown", after=shown)
        self.assertEqual(report["href"], "http://127.0.0.1:47180/")
        self.assertIsNone(app.proc.poll())

if __name__ == "__main__":
    unittest.main()
