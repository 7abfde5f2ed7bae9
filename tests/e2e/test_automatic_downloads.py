"""Downloads a page starts by itself: the first goes, the rest wait for one question, whose answer is
kept per site; and the one allowance a site has, against a page that tries to get round it: by
sending the window between two sites, through pop-ups, through a pop-up that is gone before the
server answers, and by piling up questions that hold the site's connections."""
import json
import os
import time
import unittest

from harness import AppTestCase, click_page, wait_for, x
from test_permission_prompts import ANSWERS, click, click_allow, click_block, find_prompt

SITE = "http://127.0.0.1:47180"
OTHER = "http://localhost:47180"


class OneAllowancePerSite(AppTestCase):
    """A page that tries to get round the one allowance its site has."""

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


class OneQuestionForTheRest(AppTestCase):
    """Downloads a page starts by itself: the first goes, the rest wait for one answer, kept per site."""

    home = "prompts/downloads.html"

    def saved(self):
        """The files saved whole: a download reserves its name at the start, next to a ".part"."""
        names = os.listdir(self.downloads)
        return sorted(n for n in names if not n.endswith(".part") and n + ".part" not in names)

    def start(self):
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        box = wait_for(lambda: find_prompt(wid), what="the question about more downloads")
        wait_for(lambda: self.saved(), what="the first file")
        self.assertRegex(self.saved()[0], r"^auto-\d\.bin$")
        time.sleep(1.2)  # the page's other four, all waiting on the one question
        self.assertEqual(len(self.saved()), 1, self.saved())
        return app, wid, box

    def remembered(self):
        with open(os.path.join(self.data.name, ANSWERS)) as f:
            return json.load(f)

    def test_block_keeps_the_rest_out_and_the_users_own_click_still_saves(self):
        app, wid, box = self.start()
        click_block(wid, box)
        wait_for(lambda: find_prompt(wid) is None, what="the question to go")
        time.sleep(1)
        self.assertEqual(len(self.saved()), 1, self.saved())
        self.assertEqual(self.remembered(), {"http://127.0.0.1:47180": {"automatic-downloads": "block"}})
        click(wid, 900, 600)
        wait_for(lambda: "clicked.bin" in self.saved(), what="the file the user asked for")
        self.assertEqual(len(self.saved()), 2, self.saved())

    def test_allow_lets_all_of_them_through(self):
        app, wid, box = self.start()
        click_allow(wid, box)
        wait_for(lambda: len(self.saved()) == 5, what="the other four files")
        self.assertEqual(self.saved(), [f"auto-{i}.bin" for i in range(1, 6)])
        self.assertEqual(self.remembered(), {"http://127.0.0.1:47180": {"automatic-downloads": "allow"}})

    def test_reloading_itself_earns_a_page_no_more_downloads(self):
        self.site.home = "prompts/download-and-reload.html"
        app = self.start_app()
        app.main_window()
        self.site.wait_report("loaded")
        wait_for(lambda: any(r.get("n") == 4 for r in self.site.reports), what="the page's last reload")
        time.sleep(0.5)
        self.assertEqual(self.saved(), ["reload-1.bin"])


if __name__ == "__main__":
    unittest.main()
