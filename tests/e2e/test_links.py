"""Off-site addresses the site opens in new windows reach the default handler; the rest stay in the engine."""
import time
import unittest

from harness import TITLE, AppTestCase, opened, wait_for, window_title


class NewWindows(AppTestCase):
    home = "newwindow.html"

    def test_window_open_cases(self):
        app = self.start_app()
        app.main_window()
        report = self.site.wait_report("newwindow")
        cases = report["cases"]  # the table test_chromium runs too
        self.assertEqual(report["results"], {c["name"]: c["expect"] for c in cases})
        # The real launcher handed exactly the in-scope, serialised addresses to the default handler.
        want = [c["url"] for c in cases if c.get("launched")]
        wait_for(lambda: len(opened(self.opened_log)) >= len(want), what="the default handler")
        time.sleep(0.3)
        self.assertEqual(sorted(opened(self.opened_log)), sorted(want))

    def test_on_site_window_open_gets_a_plain_engine_popup(self):
        self.site.home = "popup.html"
        app = self.start_app()
        main = app.main_window()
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


if __name__ == "__main__":
    unittest.main()
