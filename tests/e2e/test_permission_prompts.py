"""Permission requests from pages: the prompt in the window, the answers remembered in the data
folder, notifications on the desktop's notification service, refusals for other sites."""
import json
import os
import subprocess
import time
import unittest

from harness import HERE, SessionBus, AppTestCase, wait_for, wm_state, x
from screen import Shot

ANSWERS = os.path.join("com.pictavo.desktop", "permissions.json")


def is_allow_blue(rgb):
    r, g, b = rgb
    return b > 170 and r < 110 and 90 < g < 170


def find_prompt(wid):
    """Where the prompt's Allow button is in the window (x, y, w, h), or None: the prompt is a
    bar across the top, and its Allow button the only wide blue there on these white pages."""
    shot = Shot(wid)
    box = shot.find(is_allow_blue, 0, 0, shot.width, 160, min_run=40)
    return box if box and box[3] > 10 else None


def click(wid, px, py):
    x("xdotool", "mousemove", "--window", wid, str(px), str(py), "click", "1")


# The bar's buttons take no click until the question has been in view this long (and a little more).
ANSWER_DELAY = 0.6


def click_allow(wid, box):
    time.sleep(ANSWER_DELAY)
    click(wid, box[0] + box[2] // 2, box[1] + box[3] // 2)


def click_block(wid, box):
    time.sleep(ANSWER_DELAY)
    click(wid, box[0] - 30, box[1] + box[3] // 2)  # Block sits just left of Allow


def click_always(wid, box):
    """Ticks "Always allow for this site"."""
    time.sleep(ANSWER_DELAY)
    click(wid, *always_point(wid, box))


def always_point(wid, box):
    """Where "Always allow for this site" is: the widget left of the button left of the blue one,
    told apart from the bar by gaps of its background wider than any gap inside a button or a label."""
    shot, y = Shot(wid), box[1] + box[3] // 2
    background = shot.pixel(box[0] + box[2] + 8, y)
    spans, px, gap = [], box[0] - 1, 0
    while px > 0 and len(spans) < 3:
        if shot.pixel(px, y) != background:
            if not spans or gap > 10:
                spans.append([px, px])
            spans[-1][0], gap = px, 0
        else:
            gap += 1
        px -= 1
    left, right = spans[1]  # spans[0] is the other button
    return (left + right) // 2, y


class NotificationService:
    """A private session bus with a recording notification service on it."""

    def __init__(self, folder):
        self.bus = SessionBus(folder)
        self.address = self.bus.address
        self.log = os.path.join(folder, "notifications.jsonl")
        open(self.log, "w").close()
        self.service = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "notification_service.py"), self.log],
                                        env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.service.stdout.readline().strip() != "ready":
            self.stop()
            raise AssertionError("the notification service did not start")

    def received(self):
        with open(self.log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def click(self, number):
        """What a click on the notification's body does."""
        self.service.stdin.write(f"{number}\n")
        self.service.stdin.flush()

    def stop(self):
        self.service.kill()
        self.service.wait()
        self.service.stdout.close()
        self.service.stdin.close()
        self.bus.stop()


class Prompts(AppTestCase):
    def setUp(self):
        super().setUp()
        self.addCleanup(super().tearDown)  # also when the service fails to start
        self.notifications = NotificationService(self.data.name)
        self.addCleanup(self.notifications.stop)
        self.answers = os.path.join(self.data.name, ANSWERS)

    def tearDown(self):
        pass  # the clean-ups above

    def start(self, home):
        self.site.home = home
        app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": self.notifications.address})
        return app, app.main_window()

    def restart(self, app, home):
        app.kill()
        self.site.reports.clear()
        return self.start(home)

    def remembered(self):
        with open(self.answers) as f:
            return json.load(f)

    def assert_no_prompt(self, wid, what):
        self.assertIsNone(find_prompt(wid), what)

    def test_allowed_notifications_reach_the_desktop_and_the_answer_is_kept(self):
        # A damaged answers file counts as nothing remembered, never as a crash.
        os.makedirs(os.path.dirname(self.answers), exist_ok=True)
        with open(self.answers, "w") as f:
            f.write('{"http://127.0.0.1:47180": {"notifications": ')
        app, wid = self.start("prompts/notify.html")
        loaded = self.site.wait_report("loaded")
        self.assertEqual((loaded["before"], loaded["queried"]), ("default", "prompt"))
        click(wid, 900, 600)  # pages may ask only in answer to a click
        allow = wait_for(lambda: find_prompt(wid), what="the prompt")
        self.assertEqual(self.site.reports[-1]["kind"], "loaded", "the page waits for the answer")
        click_allow(wid, allow)
        self.assertEqual(self.site.wait_report("notify"), {"kind": "notify", "state": "granted", "after": "granted"})
        shown = wait_for(self.notifications.received, what="a notification on the desktop's service")
        self.assertEqual((shown[0]["summary"], shown[0]["body"]), ("Pictavo", "Your image is ready"))
        self.site.wait_report("shown")
        wait_for(lambda: find_prompt(wid) is None, what="the prompt to go")
        self.assertEqual(self.remembered(), {"http://127.0.0.1:47180": {"notifications": "allow"}})

        # A click on the notification brings the minimized window back, and the page hears of it.
        x("xdotool", "windowminimize", "--sync", wid)
        self.notifications.click(shown[0]["id"])
        self.site.wait_report("clicked")
        wait_for(lambda: "HIDDEN" not in wm_state(wid), what="the window to come back")
        wait_for(lambda: x("xdotool", "getactivewindow", check=False).strip() == wid, what="the window to be active")

        # The next run knows the answer: no prompt, and the page may show notifications at once.
        app, wid = self.restart(app, "prompts/notify.html")
        loaded = self.site.wait_report("loaded")
        self.assertEqual((loaded["before"], loaded["queried"]), ("granted", "granted"))
        click(wid, 900, 600)
        self.assertEqual(self.site.wait_report("notify")["state"], "granted")
        self.site.wait_report("shown")
        wait_for(lambda: len(self.notifications.received()) == 2, what="the second notification")
        self.assert_no_prompt(wid, "a remembered answer must not prompt")

    def test_prompts_queue_and_block_is_remembered(self):
        app, wid = self.start("prompts/ask.html")
        self.site.wait_report("loaded")
        click(wid, 900, 600)
        block = wait_for(lambda: find_prompt(wid), what="the notification prompt")
        time.sleep(0.6)  # the page asks for the location meanwhile: it waits behind
        click_block(wid, block)
        allow = wait_for(lambda: find_prompt(wid), what="the location prompt")
        click_allow(wid, allow)
        asked = self.site.wait_report("asked")
        self.assertEqual(asked["notifications"], "denied")
        self.assertNotEqual(asked["geolocation"], "error 1", "the location was allowed")  # no location service here
        self.assert_no_prompt(wid, "both requests were answered")
        self.assertEqual(self.remembered(),
                         {"http://127.0.0.1:47180": {"notifications": "block", "geolocation": "allow"}})

        app, wid = self.restart(app, "prompts/ask.html")
        loaded = self.site.wait_report("loaded")
        # WebKit shows a refusal as "default" until the page asks: fewer bits for fingerprinting.
        self.assertEqual((loaded["before"], loaded["geolocation"]), ("default", "granted"))
        click(wid, 900, 600)
        asked = self.site.wait_report("asked")
        self.assertEqual((asked["notifications"], asked["after"]), ("denied", "denied"))
        self.assertNotEqual(asked["geolocation"], "error 1")
        self.assert_no_prompt(wid, "remembered answers must not prompt")
        self.assertEqual(self.notifications.received(), [])

    def test_another_site_in_the_window_is_refused_without_a_prompt(self):
        app, wid = self.start("prompts/to-localhost.html")
        self.site.wait_report("loaded")
        click(wid, 900, 600)
        report = self.site.wait_report("elsewhere")
        self.assertTrue(report["href"].startswith("http://localhost:"), report["href"])
        self.assertEqual(report["geolocation"], "error 1")  # PERMISSION_DENIED
        self.assertEqual(report["notifications"], "denied")
        self.assertEqual(report["clipboard"], "NotAllowedError")
        self.assertEqual(report["queried"], "denied")
        self.assert_no_prompt(wid, "another site must not prompt")
        self.assertFalse(os.path.exists(self.answers), "refusals of other sites are not remembered")

    def test_a_prompt_goes_with_the_document_that_asked(self):
        app, wid = self.start("prompts/withdrawn.html")
        self.site.wait_report("asking")
        wait_for(lambda: find_prompt(wid), what="the location prompt")
        click(wid, 900, 600)  # the page's link, not the prompt
        self.site.wait_report("next")
        wait_for(lambda: find_prompt(wid) is None, what="the prompt to go")
        time.sleep(0.5)
        self.assert_no_prompt(wid, "a prompt outlived the document that asked")
        self.assertFalse(os.path.exists(self.answers), "nothing was answered")
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
