"""What a hostile page may ask of the desktop through addresses for other applications and the
prompt bar: nothing that opens files or mounts shares, no answer the user did not see, no frame
speaking for the page around it, no asking without end, and remembered answers never lost."""
import glob
import json
import os
import time
import unittest

from harness import WEB_MAIL_PHONE, AppTestCase, install_recording_handler, opened, wait_for, x
from test_permission_prompts import ANSWERS, click, click_allow, click_always, click_block, find_prompt

ZOOM = WEB_MAIL_PHONE + ("x-scheme-handler/zoommtg",)


class HostilePages(AppTestCase):
    def start(self, page, types=ZOOM):
        self.log = install_recording_handler(self.data.name, types)
        self.site.home = page
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        return app, wid

    def answers_file(self):
        return os.path.join(self.data.name, ANSWERS)

    def test_places_and_shares_never_reach_the_desktops_handlers(self):
        # With handlers for folders and for shares, as a desktop with GVfs has them.
        app, wid = self.start("guard/trash.html", ZOOM + ("inode/directory", "x-scheme-handler/trash",
                                                          "x-scheme-handler/smb"))
        self.site.wait_report("tried")
        time.sleep(0.5)
        self.assertEqual(opened(self.log), [])
        self.assertIsNone(find_prompt(wid), "nothing to ask about")
        wait_for(lambda: len(app.windows()) == 2, what="the message that nothing may open it")
        time.sleep(0.5)
        self.assertEqual(len(app.windows()), 2, "one message for both")
        self.assertIn("could not open trash:///", app.error_text())
        self.assertIn("could not open smb://files.example", app.error_text())

    def test_a_double_click_cannot_answer_a_question_it_raised(self):
        app, wid = self.start("guard/decoy.html")
        # Where the bar's Open button shows, learnt from one question, put away unanswered.
        click(wid, 900, 600)
        box = wait_for(lambda: find_prompt(wid), what="the question")
        click_block(wid, box)
        wait_for(lambda: find_prompt(wid) is None, what="the question to go")
        # The page asks on the first press; the second lands where Open appears.
        cx, cy = box[0] + box[2] // 2, box[1] + box[3] // 2
        x("xdotool", "mousemove", "--window", wid, str(cx), str(cy), "click", "--repeat", "2", "--delay", "150", "1")
        time.sleep(1)
        self.assertEqual(opened(self.log), [], "a press the user aimed at the page answered the question")
        again = find_prompt(wid)
        self.assertIsNotNone(again, "the question was answered or went")
        click_allow(wid, again)  # once it has been in view, the button works
        wait_for(lambda: opened(self.log), what="the meeting app")
        self.assertEqual(opened(self.log), ["zoommtg:join-2"])

    def test_frames_speak_only_for_themselves(self):
        # The site's own answer: always open meeting links. Frames of other origins get none of it.
        os.makedirs(os.path.dirname(self.answers_file()), exist_ok=True)
        with open(self.answers_file(), "w") as f:
            json.dump({"http://127.0.0.1:47180": {"open-zoommtg-links": "allow"}}, f)
        app, wid = self.start("guard/frames.html")
        question = wait_for(lambda: find_prompt(wid), what="a question for the frames' addresses")
        time.sleep(1.5)
        self.assertEqual(opened(self.log), [], "a frame used the site's answer")
        click_block(wid, question)  # the other frame's, asked meanwhile, was dropped
        wait_for(lambda: find_prompt(wid) is None, what="the question to go")
        # Another site's mail link, clicked inside its frame: asked about, not opened at once.
        click(wid, 900, 800)
        wait_for(lambda: find_prompt(wid), what="the question about the frame's mail link")
        time.sleep(0.8)
        self.assertEqual(opened(self.log), [])

    def test_a_page_told_no_three_times_asks_no_more(self):
        app, wid = self.start("guard/nag.html")
        for n in range(3):
            box = wait_for(lambda: find_prompt(wid), what=f"question {n + 1}")
            click_block(wid, box)
            time.sleep(0.3)  # the page's next attempt comes within 250 ms
        time.sleep(2)
        self.assertIsNone(find_prompt(wid), "the page kept asking")
        self.assertEqual(opened(self.log), [])
        self.assertIsNone(app.proc.poll())

    def test_the_no_handler_message_comes_once_however_often_the_page_reloads(self):
        app, wid = self.start("guard/no-handler-reload.html")
        wait_for(lambda: len(app.windows()) == 2, what="the message")
        message = next(w for w in app.windows() if w != wid)
        app.close(message)
        wait_for(lambda: len(app.windows()) == 1, what="the message to close")
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            self.assertEqual(len(app.windows()), 1, "the message came back")
            time.sleep(0.1)
        self.assertGreater(sum(1 for r in self.site.reports if r["kind"] == "loaded"), 4, "the page kept reloading")

    def test_answers_this_version_does_not_know_are_kept_and_a_damaged_file_set_aside(self):
        os.makedirs(os.path.dirname(self.answers_file()), exist_ok=True)
        kept = {"http://127.0.0.1:47180": {"midi": "sometimes", "notifications": "allow"},
                "https://other.example": {"open-zoommtg-links": {"until": 1790000000}}}
        with open(self.answers_file(), "w") as f:
            json.dump(kept, f)
        self.site.redirect_to = "zoommtg:job-1"
        app, wid = self.start("prompts/open-elsewhere.html")
        box = wait_for(lambda: find_prompt(wid), what="the question")
        click_always(wid, box)
        click_allow(wid, box)
        wait_for(lambda: opened(self.log), what="the meeting app")
        with open(self.answers_file()) as f:
            written = json.load(f)
        kept["http://127.0.0.1:47180"]["open-zoommtg-links"] = "allow"
        self.assertEqual(written, kept)

        # A file that is no set of answers is the user's to look at: moved aside, never overwritten.
        app.kill()
        damaged = '{"http://127.0.0.1:47180": {"open-zoommtg-links": "allow"'
        with open(self.answers_file(), "w") as f:
            f.write(damaged)
        app, wid = self.start("prompts/open-elsewhere.html")
        box = wait_for(lambda: find_prompt(wid), what="the question, nothing remembered")
        aside = glob.glob(self.answers_file() + ".bad-*")
        self.assertEqual(len(aside), 1, aside)
        with open(aside[0]) as f:
            self.assertEqual(f.read(), damaged)
        click_always(wid, box)
        click_allow(wid, box)
        wait_for(lambda: len(opened(self.log)) == 2, what="the meeting app, again")
        with open(self.answers_file()) as f:
            self.assertEqual(json.load(f), {"http://127.0.0.1:47180": {"open-zoommtg-links": "allow"}})

    def test_the_bar_pushes_the_page_down_and_fits_a_small_window(self):
        app, wid = self.start("guard/pushed.html")
        before = self.site.reports[-1]["height"]
        box = wait_for(lambda: find_prompt(wid), what="the question")
        shrunk = self.site.wait_report("height")["height"]
        self.assertLess(shrunk, before - box[3], "the bar covers the page instead of pushing it down")
        click_block(wid, box)
        wait_for(lambda: find_prompt(wid) is None, what="the question to go")
        heights = lambda: [r["height"] for r in self.site.reports if r.get("kind") == "height"]
        wait_for(lambda: heights()[-1:] == [before], what="the page's whole height back")

        click(wid, 900, 600)
        small = wait_for(lambda: next((w for w in app.windows() if w != wid), None), what="the small window")
        allow = wait_for(lambda: find_prompt(small), what="the question in the small window")
        width = int(x("xdotool", "getwindowgeometry", small).split("Geometry: ")[1].split("x")[0])
        self.assertLessEqual(width, 400, "the page's size was not kept")
        self.assertLessEqual(allow[0] + allow[2], width, "the Open button is cut off")
        click_allow(small, allow)
        wait_for(lambda: opened(self.log), what="the meeting app")
        self.assertEqual(opened(self.log), ["zoommtg:small"])

    def test_a_window_opened_empty_asks_for_its_opener(self):
        app, wid = self.start("guard/empty-popup.html")
        click(wid, 900, 600)
        self.assertTrue(self.site.wait_report("opened")["window"])
        popup = wait_for(lambda: next((w for w in app.windows() if w != wid), None), what="the pop-up")
        box = wait_for(lambda: find_prompt(popup) or find_prompt(wid), what="the question")
        target = popup if find_prompt(popup) else wid
        click_allow(target, box)
        wait_for(lambda: opened(self.log), what="the meeting app")
        self.assertEqual(opened(self.log), ["zoommtg:from-popup"])
        wait_for(lambda: app.windows() == [wid], what="the empty window to go")


class Addresses(AppTestCase):
    """Mail, phone and other applications' addresses the page loads in the window: the page stays,
    and the address goes to the desktop's handler when the user's click or answer says so."""

    def alive(self, after):
        """The page's own report after index `after`: the document is still there, state and all."""
        report = self.site.wait_report("alive", after=after)
        self.assertEqual(report["draft"], "unsaved draft")
        return report

    def assert_page_stayed(self, app, page):
        self.assertEqual(sum(1 for p, _ in self.site.requests if p == page), 1, "the page was loaded again")
        self.assertNotIn("could not load", app.error_text())

    def test_mail_link_opens_at_once_and_a_phone_call_the_page_makes_is_asked_about(self):
        self.site.home = "prompts/contact.html"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        # The page's own tel: (no click) waits for the user; its second one, made meanwhile, is dropped.
        cancel = wait_for(lambda: find_prompt(wid), what="the question")
        time.sleep(1.2)
        self.assertEqual(opened(self.opened_log), [], "nothing opens without the user's word")
        click_block(wid, cancel)
        wait_for(lambda: find_prompt(wid) is None, what="the question to go")
        time.sleep(0.8)
        self.assertIsNone(find_prompt(wid), "an attempt made while the question showed came back")
        self.assertEqual(opened(self.opened_log), [])

        # A click on the site's mail link goes straight to the mail app; the page stays as it was.
        click(wid, 900, 600)
        wait_for(lambda: opened(self.opened_log), what="the mail app")
        self.assertEqual(opened(self.opened_log), ["mailto:someone@example.org?subject=Hello"])
        self.alive(after=len(self.site.reports))
        self.assertIsNone(find_prompt(wid))
        self.assert_page_stayed(app, "/")

    def test_a_window_the_site_opens_for_a_mail_address_opens_the_mail_app_and_goes(self):
        self.site.home = "prompts/write-in-new-window.html"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        click(wid, 900, 600)
        self.assertTrue(self.site.wait_report("opened")["window"], "the page got its window")
        wait_for(lambda: opened(self.opened_log), what="the mail app")
        self.assertEqual(opened(self.opened_log), ["mailto:someone@example.org"])
        time.sleep(1)
        self.assertEqual(app.windows(), [wid], "an empty window stayed")
        self.alive(after=len(self.site.reports))

    def test_other_applications_are_asked_about_and_always_allow_is_kept(self):
        page = "prompts/open-elsewhere.html"
        log = install_recording_handler(self.data.name, WEB_MAIL_PHONE + ("x-scheme-handler/x-pictavo-print",))
        self.site.home, self.site.redirect_to = page, "x-pictavo-print:job-1"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("loaded")
        # Reached through a redirect, after a click the page made itself.
        open_button = wait_for(lambda: find_prompt(wid), what="the question")
        self.assertEqual(opened(log), [])
        click_always(wid, open_button)
        click_allow(wid, open_button)
        wait_for(lambda: opened(log), what="the print app")
        self.assertEqual(opened(log), ["x-pictavo-print:job-1"])
        self.alive(after=len(self.site.reports))
        self.assert_page_stayed(app, "/")
        with open(os.path.join(self.data.name, ANSWERS)) as f:
            self.assertEqual(json.load(f), {"http://127.0.0.1:47180": {"open-x-pictavo-print-links": "allow"}})

        # The next run opens it without asking.
        app.kill()
        self.site.requests.clear()
        app = self.start_app()
        wid = app.main_window()
        wait_for(lambda: len(opened(log)) == 2, what="the print app, again")
        self.alive(after=len(self.site.reports))
        self.assertIsNone(find_prompt(wid))

        # An address nothing can open: the message that says so, and the page stays.
        app.kill()
        self.site.requests.clear()
        self.site.redirect_to = "x-pictavo-none:1"
        app = self.start_app()
        app.main_window()
        wait_for(lambda: len(app.windows()) == 2, what="the message that nothing can open it")
        self.assertIn("could not open x-pictavo-none:1", app.error_text())
        self.alive(after=len(self.site.reports))
        self.assert_page_stayed(app, "/")
        self.assertEqual(len(opened(log)), 2)


if __name__ == "__main__":
    unittest.main()
