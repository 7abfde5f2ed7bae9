"""The prompt bar's check box and the remembered answers' file, as a hostile page or a hostile
file in their place would try them."""
import glob
import json
import os
import time
import unittest

from harness import WEB_MAIL_PHONE, AppTestCase, install_recording_handler, opened, wait_for, x
from test_permission_prompts import ANSWERS, always_point, click, click_allow, click_block, find_prompt

ZOOM = WEB_MAIL_PHONE + ("x-scheme-handler/zoommtg",)


class AnswersAndBar(AppTestCase):
    def answers_file(self):
        return os.path.join(self.data.name, ANSWERS)

    def start(self, page):
        self.log = install_recording_handler(self.data.name, ZOOM)
        self.site.home = page
        app = self.start_app()
        return app, app.main_window()

    def test_a_double_click_cannot_tick_always_allow(self):
        app, wid = self.start("guard/decoy.html")
        self.site.wait_report("loaded")
        # Where the box shows, learnt from one question, put away unanswered.
        click(wid, 900, 600)
        box = wait_for(lambda: find_prompt(wid), what="the question")
        time.sleep(0.6)
        tick = always_point(wid, box)
        click_block(wid, box)
        wait_for(lambda: find_prompt(wid) is None, what="the question to go")
        # The page asks on the first press; the second lands where the box appears.
        x("xdotool", "mousemove", "--window", wid, str(tick[0]), str(tick[1]), "click", "--repeat", "2", "--delay",
          "150", "1")
        again = wait_for(lambda: find_prompt(wid), what="the second question")
        click_allow(wid, again)  # the user's one-time answer
        wait_for(lambda: opened(self.log), what="the meeting app")
        time.sleep(0.3)
        remembered = {}
        if os.path.exists(self.answers_file()):
            with open(self.answers_file()) as f:
                remembered = json.load(f)
        self.assertEqual(remembered, {}, "a press the user aimed at the page made the answer lasting")

    def test_anything_but_a_small_regular_file_is_set_aside_unread(self):
        os.makedirs(os.path.dirname(self.answers_file()), exist_ok=True)
        for name, make in (("a pipe", os.mkfifo), ("a link to an endless device", lambda p: os.symlink("/dev/zero", p)),
                           ("a link to a set of answers", self.link_to_answers)):
            with self.subTest(name):
                for app in self.apps:
                    app.kill()
                for stale in glob.glob(self.answers_file() + "*"):
                    os.remove(stale)
                make(self.answers_file())
                self.site.redirect_to = "zoommtg:job-1"
                app, wid = self.start("prompts/open-elsewhere.html")
                # The page shows and asks: nothing was read from the file, nothing waits on it.
                wait_for(lambda: find_prompt(wid), what="the question")
                self.assertEqual(opened(self.log), [])
                self.assertEqual(len(glob.glob(self.answers_file() + ".bad-*")), 1, "not set aside")
                self.assertFalse(os.path.lexists(self.answers_file()))

    def link_to_answers(self, path):
        # Even a link to a real set of answers: the file is the data folder's own, never followed.
        target = os.path.join(self.data.name, "elsewhere.json")
        with open(target, "w") as f:
            json.dump({"http://127.0.0.1:47180": {"open-zoommtg-links": "allow"}}, f)
        os.symlink(target, path)


if __name__ == "__main__":
    unittest.main()
