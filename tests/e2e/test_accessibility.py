"""The bars we draw over the page, as a screen reader and a keyboard-only user meet them (the
downloads panel's own tests are in test_download_panel): on the accessibility bus each has a role
and a name, in English and in the user's language; F6 reaches them, Tab and Space work them, Escape
puts them away; and the keyboard always ends up back in the page, never nowhere. Run with Debian's own Python: python3-pyatspi belongs to it."""
import gettext
import os
import time
import unittest

import accessibility as a11y
from accessibility import press, setUpModule, tearDownModule  # noqa: F401 (the suite's own bus)
from accessibility import app_of, fill, find, node_name, nodes
from harness import BIN_DIR, WEB_MAIL_PHONE, AppTestCase, install_recording_handler, wait_for, x

# The test site's origin as a question names it: with its scheme (not https) and port, isolated
# from the sentence around it.
HOST = "\u2068http://127.0.0.1:47180\u2069"


class InLanguage(AppTestCase):
    """The app on the access page, speaking `language`, seen over the accessibility bus."""
    home = "access/page.html"
    language = None  # the user's; None is English, without a catalogue

    def setUp(self):
        super().setUp()
        self.words = gettext.translation("pictavo-desktop", os.path.join(BIN_DIR, "locale"),
                                         languages=[self.language] if self.language else [], fallback=True)
        if self.language:
            # The catalogue is really in use: the words differ from English.
            self.assertNotEqual(self._("Show in folder"), "Show in folder")
        env = {"DBUS_SESSION_BUS_ADDRESS": a11y.BUS.address, "NO_AT_BRIDGE": None, "LANG": "C.UTF-8", "LC_ALL": None,
               "LANGUAGE": self.language}
        self.app = self.start_app(env=env)
        self.window = self.app.main_window()
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.site.wait_report("loaded")
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")  # the page has the keyboard
        self.root = wait_for(lambda: app_of(self.app.proc.pid), what="the app on the accessibility bus")

    def _(self, text):
        return self.words.gettext(text)

    def find(self, role, name=None, starts=None):
        return find(self.root, role, name, starts)

    def gone(self, node):
        wait_for(lambda: not node.getState().contains(a11y.pyatspi.STATE_SHOWING), what=f"{node_name(node)!r} to go")

    def focused(self):
        """The name and role of what has the keyboard among our widgets (None: the page, or nothing)."""
        for node in nodes(self.root):
            if node.getState().contains(a11y.pyatspi.STATE_FOCUSED):
                return node.getRole(), node_name(node)
        return None

    def wait_focus(self, role, name):
        wait_for(lambda: self.focused() == (role, name), what=f"the focus on {name!r}, not {self.focused()}")

    def put_away(self, part, *keys):
        """Presses `keys`: `part` goes, and the keyboard is the page's again."""
        press(*keys)
        self.gone(part)
        self.page_has_keyboard()

    def page_has_keyboard(self):
        """A key typed now reaches the page."""
        keys = lambda: [r["key"] for r in self.site.reports if r.get("kind") == "key"]  # noqa: E731
        seen = len(keys())
        press("k")
        wait_for(lambda: "k" in keys()[seen:], what="the page to get the key")


class Access(InLanguage):
    def test_find_bar(self):
        press("ctrl+f")
        bar = self.find(a11y.pyatspi.ROLE_TOOL_BAR, self._("Find in page"))
        self.wait_focus(a11y.pyatspi.ROLE_TEXT, self._("Find in page"))
        x("xdotool", "type", "--delay", "60", "needle")
        self.find(a11y.pyatspi.ROLE_LABEL, self._("%u of %u").replace("%u", "1"))
        for name in ("Previous match (Shift+Enter)", "Next match (Enter)", "Close (Escape)"):
            self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._(name))
        # Tab goes through the buttons; Space on Close closes the bar and gives the page the keyboard.
        press("Tab", "Tab", "Tab")
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Close (Escape)"))
        self.put_away(bar, "space")
        # Escape does the same from the entry.
        press("ctrl+f")
        self.wait_focus(a11y.pyatspi.ROLE_TEXT, self._("Find in page"))
        self.put_away(bar, "Escape")

    def test_permission_bar(self):
        press("n")
        question = fill(self._("%s wants to show notifications"), HOST)
        bar = self.find(a11y.pyatspi.ROLE_ALERT, question)  # an alert: screen readers say it when it shows
        block = self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Block"))
        self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Allow"))
        # F6 goes from the page to the bar, Shift+F6 back; Escape dismisses the question unanswered.
        press("F6")
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Block"))
        press("shift+F6")
        self.page_has_keyboard()
        press("F6")
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Block"))
        press("Escape")
        self.gone(bar)
        self.assertEqual(self.site.wait_report("notifications")["answer"], "denied")
        self.page_has_keyboard()
        # Dismissed, not blocked: the page may ask again, and Tab and Space answer it.
        press("n")
        self.find(a11y.pyatspi.ROLE_ALERT, question)
        press("F6", "Tab")
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Allow"))
        time.sleep(0.6)  # the bar takes no answer until it has been in view for half a second
        press("space")
        self.gone(block)
        wait_for(lambda: [r for r in self.site.reports if r.get("kind") == "notifications"][1:],
                 what="the second answer")
        self.assertEqual([r["answer"] for r in self.site.reports if r.get("kind") == "notifications"],
                         ["denied", "granted"])
        self.page_has_keyboard()

class InEnglish(Access):
    pass


class FrameQuestion(AppTestCase):
    """A question a frame of another site asks names that site, not the page around it."""

    home = "guard/frame-mail.html"

    def test_a_frames_question_names_the_frames_site(self):
        app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": a11y.BUS.address, "NO_AT_BRIDGE": None})
        wid = app.main_window()
        self.site.wait_report("loaded")
        root = wait_for(lambda: app_of(app.proc.pid), what="the app on the accessibility bus")
        time.sleep(0.5)  # the frame's document is there
        x("xdotool", "mousemove", "--window", wid, "900", "600", "click", "1")
        alert = find(root, a11y.pyatspi.ROLE_ALERT, starts="Open in ")
        self.assertIn("\u2068http://localhost:47180\u2069 wants to open “mailto:someone@example.org?subject=frame”",
                      node_name(alert))
        self.assertEqual(len(open(self.opened_log).read()), 0, "the frame's click opened it at once")

    def test_a_question_nobody_can_be_named_for_says_it_may_come_from_a_frame(self):
        install_recording_handler(self.data.name, WEB_MAIL_PHONE + ("x-scheme-handler/zoommtg",))
        self.site.home = "who/redirect-frames.html"
        app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": a11y.BUS.address, "NO_AT_BRIDGE": None})
        app.main_window()
        root = wait_for(lambda: app_of(app.proc.pid), what="the app on the accessibility bus")
        alert = find(root, a11y.pyatspi.ROLE_ALERT, starts="Open in ")
        self.assertIn(HOST + ", or a frame in it, wants to open “zoommtg:", node_name(alert))


class InGerman(Access):
    language = "de"


del Access  # run only in the languages above

if __name__ == "__main__":
    unittest.main()
