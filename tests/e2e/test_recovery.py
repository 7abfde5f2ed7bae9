"""What the window shows when the site cannot be reached or the web process ends, and how it recovers."""
import os
import re
import signal
import time
import unittest

from harness import AppTestCase, wait_for, web_processes, x
from server import Site

PAGE_BACKGROUND = (244, 245, 247)  # the recovery page's own colour; the test pages are white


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


if __name__ == "__main__":
    unittest.main()
