"""Downloads a page starts by itself, against a page that tries to get round the one allowance its
site has: by sending the window between two sites, through pop-ups, through a pop-up that is gone
before the server answers, and by piling up questions that hold the site's connections."""
import json
import os
import time
import unittest

from harness import AppTestCase, click_page, wait_for, x
from test_prompts import ANSWERS, click_allow, find_prompt

SITE = "http://127.0.0.1:47180"
OTHER = "http://localhost:47180"


class AutomaticDownloads(AppTestCase):
    def saved(self):
        """The files saved whole: a download reserves its name at the start, next to a ".part"."""
        names = os.listdir(self.downloads)
        return sorted(n for n in names if not n.endswith(".part") and n + ".part" not in names)

    def remember(self, answers):
        path = os.path.join(self.data.name, ANSWERS)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            json.dump(answers, f)

    def attachments_asked(self):
        return [path for path, _ in self.site.requests].count("/attachment")

    def test_two_sites_sending_the_window_to_each_other_earn_nothing(self):
        self.remember({SITE: {"automatic-downloads": "block"}, OTHER: {"automatic-downloads": "block"}})
        self.site.home = "downloads/bounce.html"
        self.start_app().main_window()
        self.site.wait_report("bounce", timeout=30, after=0)
        wait_for(lambda: any(r.get("n") == 9 for r in self.site.reports), timeout=30, what="the last turn")
        self.assertEqual({r["origin"] for r in self.site.reports}, {SITE, OTHER})
        time.sleep(1)
        self.assertEqual(self.saved(), [])

    def test_one_click_saves_one_file_however_many_pop_ups_it_asks_for(self):
        self.site.home = "downloads/popups.html"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        click_page(wid)
        wait_for(lambda: self.saved(), what="the file the click asked for")
        time.sleep(1.5)
        self.assertEqual(self.saved(), ["popup-1.bin"])
        self.assertEqual(self.attachments_asked(), 1, "the other pop-ups opened")

    def test_a_pop_up_gone_before_the_server_answers_still_costs_its_opener(self):
        self.site.home = "downloads/opener.html"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        click_page(wid)
        self.site.wait_report("started")
        wait_for(lambda: self.attachments_asked() == 5, what="the pop-up's five files")
        wait_for(lambda: find_prompt(wid), timeout=10, what="the question, in the opener's window")
        time.sleep(1.5)
        self.assertEqual(len(self.saved()), 1, self.saved())

    def test_downloads_waiting_for_the_answer_hold_none_of_the_sites_connections(self):
        self.site.home = "downloads/held.html"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        wait_for(lambda: find_prompt(wid), what="the question about more downloads")
        # The page's own request goes through while the question waits.
        self.site.wait_report("fetched", timeout=10)
        self.assertIsNotNone(find_prompt(wid), "the question is still there")
        wait_for(lambda: self.saved() == ["held-1.bin"], what="the first file")
        self.assertEqual(self.attachments_asked(), 8)


class CutShort(AppTestCase):
    """Bodies whose connection closes before they are whole. Where the engine tells, the download
    fails and nothing of it stays; where it does not, the file is kept as it came."""

    def kept(self, query):
        self.site.home = "downloads/cut.html"
        self.site.redirect_to = "/attachment-cut?" + query
        self.start_app().main_window()
        self.site.wait_report("loaded")
        wait_for(lambda: "/attachment-cut" in [path for path, _ in self.site.requests], what="the file")
        time.sleep(2)
        return sorted(os.listdir(self.downloads))

    # WebKitGTK 2.50 with libsoup 3.2 reports both as finished, and tells neither the bytes that
    # came over the wire nor whether the last chunk did: nothing the app sees tells them apart
    # from whole bodies.
    @unittest.expectedFailure
    def test_a_chunked_body_without_its_last_chunk_is_not_kept(self):
        self.assertEqual(self.kept("framing=chunked&name=chunked.bin"), [])

    @unittest.expectedFailure
    def test_a_compressed_body_shorter_than_announced_is_not_kept(self):
        self.assertEqual(self.kept("framing=gzip&name=gzip.bin&size=50000"), [])


if __name__ == "__main__":
    unittest.main()
