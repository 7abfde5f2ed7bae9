"""Who on the page asks for another application, and whether the user meant it: a frame of
another origin never speaks for the site, nor uses a click the user gave elsewhere; one click
opens one thing. Driven by real clicks on the real window; the site is 127.0.0.1, the ad the same
server as localhost."""
import json
import os
import time
import unittest

from harness import WEB_MAIL_PHONE, AppTestCase, client_geometry, install_recording_handler, opened, wait_for
from test_permission_prompts import ANSWERS, click, click_allow, find_prompt


def click_at(wid, where):
    width, height = client_geometry(wid)[2:]
    click(wid, int(width * where[0]), int(height * where[1]))

ZOOM = WEB_MAIL_PHONE + ("x-scheme-handler/zoommtg",)
# The user once ticked "Always allow" for the site, for both.
SITE_ANSWERS = {"http://127.0.0.1:47180": {"open-zoommtg-links": "allow", "open-mailto-links": "allow"}}
# Where the site's own button (top left), the ad (top right) and the site's own mail link (bottom)
# are, as parts of the window.
BUTTON, AD, MAIL_LINK = (0.2, 0.2), (0.75, 0.2), (0.5, 0.8)


class WhoAsks(AppTestCase):
    def start(self, page, answers=SITE_ANSWERS):
        for app in self.apps:
            app.kill()
        self.site.reports.clear()
        self.log = install_recording_handler(self.data.name, ZOOM)
        with open(self.log, "w"):
            pass
        path = os.path.join(self.data.name, ANSWERS)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            json.dump(answers or {}, f)
        self.site.home = page
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        if "/ad-" in page and "download" not in page:
            self.site.wait_report("ad-ready")
        return app, wid

    def assert_nothing_opened(self, wid, windows=()):
        time.sleep(1)
        self.assertEqual(opened(self.log), [])
        wait_for(lambda: any(find_prompt(w) for w in (wid, *windows)), what="the question instead")

    def test_a_frame_that_never_gets_a_document_does_not_speak_for_the_site(self):
        # An iframe and an object whose server answers with a redirect to another application.
        app, wid = self.start("who/redirect-frames.html")
        self.assert_nothing_opened(wid)

    def test_a_click_on_the_site_gives_the_ad_nothing(self):
        for mode, first in (("message", None), ("blur", AD)):
            with self.subTest(mode):
                app, wid = self.start(f"who/ad-{mode}.html")
                if first:
                    click_at(wid, first)  # into the ad once: its blur comes with the next click elsewhere
                    time.sleep(0.5)
                click_at(wid, BUTTON)
                self.site.wait_report("ad-went")
                self.assert_nothing_opened(wid)
                # The site's own link beside it still opens at once, on the user's own click.
                click_at(wid, MAIL_LINK)
                wait_for(lambda: opened(self.log), what="the site's own mail link")
                self.assertEqual(opened(self.log), ["mailto:site@example.org"])

    def test_the_ads_pop_up_speaks_for_the_ad(self):
        app, wid = self.start("who/ad-popup.html")
        click_at(wid, AD)
        self.site.wait_report("ad-opened")
        self.site.wait_report("ad-went")
        popups = [w for w in app.windows() if w != wid]
        self.assertEqual(len(popups), 1, "the pop-up went with its question")
        self.assert_nothing_opened(wid, popups)

    def test_one_click_opens_one_thing(self):
        app, wid = self.start("who/launches.html", answers=None)
        click_at(wid, (0.5, 0.5))
        self.site.wait_report("both")
        wait_for(lambda: opened(self.log), what="the first address")
        wait_for(lambda: find_prompt(wid), what="a question for the second")
        self.assertEqual(opened(self.log), ["mailto:first@example.org"])

    def test_the_sites_scripts_launch_nothing_without_input(self):
        app, wid = self.start("who/flood.html", answers=None)
        # The page's side is as before: null at once, for each window and for the call.
        self.assertEqual(self.site.wait_report("flooded"), {"kind": "flooded", "nulls": 200, "answer": None})
        wait_for(lambda: find_prompt(wid), what="one question for them")
        time.sleep(1)
        self.assertEqual(opened(self.log), [], "launched without the user's input")
        self.assertIsNotNone(find_prompt(wid), "the question went by itself")
        self.assertEqual(len(app.windows()), 1)
        # One click: one launch.
        click_at(wid, (0.5, 0.7))
        self.site.wait_report("clicked")
        wait_for(lambda: opened(self.log), what="the default browser")
        time.sleep(1)
        self.assertEqual(opened(self.log), ["http://localhost:47180/clicked-1"])

    def test_an_ads_downloads_are_its_own(self):
        app, wid = self.start("who/ad-download.html")
        self.site.wait_report("ad-saved")
        wait_for(lambda: os.listdir(self.downloads) == ["ad-1.bin"], what="the ad's first file")
        # The site's clicks tell the ad to save more: they earn it nothing.
        for n in (2, 3):
            click_at(wid, BUTTON)
            wait_for(lambda: sum(r["kind"] == "ad-saved" for r in self.site.reports) == n, what=f"the ad's try {n}")
        box = wait_for(lambda: find_prompt(wid), what="the question about the ad's files")
        time.sleep(0.5)
        self.assertEqual(os.listdir(self.downloads), ["ad-1.bin"])
        click_allow(wid, box)  # for both, asked together
        wait_for(lambda: sorted(os.listdir(self.downloads)) == ["ad-1.bin", "ad-2.bin", "ad-3.bin"],
                 what=f"the allowed files, not {os.listdir(self.downloads)}")


if __name__ == "__main__":
    unittest.main()
