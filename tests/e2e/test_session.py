"""The site's cookies, local storage and IndexedDB live in the data folder across runs."""
import os
import time
import unittest

from harness import AppTestCase


class Session(AppTestCase):
    home = "session.html"

    def run_once(self, after):
        app = self.start_app()
        wid = app.main_window()
        report = self.site.wait_report("session", after=after)
        return app, wid, report

    def test_site_data_persists_between_runs(self):
        app, wid, first = self.run_once(0)
        self.assertEqual((first["cookie"], first["stored"], first["indexed"]), ("", None, None))
        time.sleep(0.5)  # let the engine write its stores
        app.close(wid)
        self.assertEqual(app.wait(), 0)
        self.assertTrue(os.path.isdir(os.path.join(self.data.name, "com.pictavo.desktop")))

        app, wid, second = self.run_once(1)
        token = first["token"]
        self.assertEqual(second["cookie"], "visit=" + token)
        self.assertEqual(second["stored"], token)
        self.assertEqual(second["indexed"], token)
        # The cookie also went out with the request for the page itself.
        self.assertIn(("/", "visit=" + token), self.site.requests)
        app.close(wid)
        self.assertEqual(app.wait(), 0)

    def test_two_runs_at_once_share_the_folder_without_losing_data(self):
        first, first_window, one = self.run_once(0)
        second, second_window, two = self.run_once(1)
        self.assertEqual(two["cookie"], "visit=" + one["token"])
        time.sleep(0.5)
        second.close(second_window)
        self.assertEqual(second.wait(), 0)
        first.close(first_window)
        self.assertEqual(first.wait(), 0)

        third, third_window, three = self.run_once(2)
        self.assertIn(three["cookie"], ("visit=" + one["token"], "visit=" + two["token"]))
        self.assertIn(three["stored"], (one["token"], two["token"]))
        third.close(third_window)
        self.assertEqual(third.wait(), 0)


if __name__ == "__main__":
    unittest.main()
