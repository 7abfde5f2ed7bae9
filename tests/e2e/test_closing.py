"""Closing a window asks its page first: every road to a close (Alt+F4, the window manager's
close, Ctrl+W) runs the page's leave question, shown as the window's own dialog and read here over
the accessibility bus as a screen reader reads it; Stay keeps the window and the work, Leave
closes. It is never a trap: a page the user has not touched cannot ask, and a page that does not
answer is closed anyway. The page's alert, confirm and prompt are the window's own dialogs too.
Run with Debian's own Python: python3-pyatspi belongs to it."""
import time
import unittest

import accessibility as a11y
from accessibility import press, setUpModule, tearDownModule  # noqa: F401 (the suite's own bus)
from accessibility import app_of, find, node_name, nodes
from harness import AppTestCase, wait_for, window_title, x

HOST = "\u2068http://127.0.0.1:47180\u2069"  # the origin, as every question names one


class PageQuestions(AppTestCase):
    home = "closing/editor.html"

    def start(self, home=None):
        if home:
            self.site.home = home
        self.app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": a11y.BUS.address, "NO_AT_BRIDGE": None})
        self.window = self.app.main_window()
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.site.wait_report("loaded")
        self.root = wait_for(lambda: app_of(self.app.proc.pid), what="the app on the accessibility bus")

    def touch_page(self):
        """The user's click in the page: the editor now has unsaved work."""
        seen = len(self.reports("changed"))
        x("xdotool", "mousemove", "--window", self.window, "400", "400", "click", "1")
        wait_for(lambda: len(self.reports("changed")) > seen, what="the page to see the click")

    def reports(self, kind):
        return [r for r in self.site.reports if r.get("kind") == kind]

    def question(self, heading):
        """The dialog with `heading` as a screen reader finds it: (the dialog, its texts, its buttons)."""
        dialog = find(self.root, a11y.pyatspi.ROLE_ALERT, heading)
        texts = [node_name(n) for n in nodes(dialog) if n.getRole() == a11y.pyatspi.ROLE_LABEL]
        buttons = [node_name(n) for n in nodes(dialog) if n.getRole() == a11y.pyatspi.ROLE_PUSH_BUTTON]
        return dialog, texts, buttons

    def focused(self, dialog):
        for node in nodes(dialog):
            if node.getState().contains(a11y.pyatspi.STATE_FOCUSED):
                return node.getRole(), node_name(node)
        return None

    def gone(self, node):
        wait_for(lambda: not node.getState().contains(a11y.pyatspi.STATE_SHOWING), what=f"{node_name(node)!r} to go")

    def test_unsaved_work_asks_on_every_close_and_stay_keeps_it(self):
        self.start()
        self.touch_page()
        roads = (("Alt+F4", lambda: press("alt+F4")),
                 ("the window manager's close", lambda: self.app.close(self.window)),
                 ("Ctrl+W", lambda: press("ctrl+w")))
        for road, close in roads:
            with self.subTest(road):
                asked = len(self.reports("beforeunload"))
                close()
                dialog, texts, buttons = self.question("Leave this page?")
                self.assertIn(f"Changes you made on {HOST} may not be saved.", texts)
                self.assertEqual(sorted(buttons), ["Leave", "Stay"])
                # The keyboard is on Stay: Enter keeps the work.
                wait_for(lambda: self.focused(dialog) == (a11y.pyatspi.ROLE_PUSH_BUTTON, "Stay"), what="Stay focused")
                # Asked again while it shows, the window does not ask twice.
                self.app.close(self.window)
                time.sleep(0.5)
                self.assertEqual(len(self.reports("beforeunload")), asked + 1)
                press("Return")
                self.gone(dialog)
                time.sleep(0.5)
                self.assertIsNone(self.app.proc.poll(), f"{road}: the app ended on Stay")
                self.assertEqual(self.reports("left"), [])
                x("xdotool", "windowactivate", "--sync", self.window, check=False)
        # Leave: the page goes, and the app ends as with any last window.
        press("alt+F4")
        dialog, _, _ = self.question("Leave this page?")
        press("Tab")
        wait_for(lambda: self.focused(dialog) == (a11y.pyatspi.ROLE_PUSH_BUTTON, "Leave"), what="Leave focused")
        press("Return")
        self.assertEqual(self.app.wait(), 0)

    def test_a_pop_up_asks_in_its_own_window_on_ctrl_w(self):
        self.start("closing/opens-editor.html")
        after = len(self.site.reports)
        x("xdotool", "mousemove", "--window", self.window, "400", "400", "click", "1")
        popup = wait_for(lambda: next((w for w in self.app.windows() if w != self.window), None), what="the pop-up")
        self.site.wait_report("loaded", after=after)
        x("xdotool", "windowactivate", "--sync", popup, check=False)
        self.window = popup
        self.touch_page()
        press("ctrl+w")
        dialog, _, _ = self.question("Leave this page?")
        # The pop-up's own question: the dialog stands over the pop-up, not the main window.
        box = wait_for(lambda: next((w for w in self.app.windows() if window_title(w) == HOST), None), what="the dialog")
        self.assertEqual(int(x("xprop", "-id", box, "WM_TRANSIENT_FOR").split("#")[-1], 16), int(popup))
        press("Return")  # Stay
        self.gone(dialog)
        self.assertIn(popup, self.app.windows())
        press("ctrl+w")
        dialog, _, _ = self.question("Leave this page?")
        press("Tab", "Return")  # Leave
        wait_for(lambda: popup not in self.app.windows(), what="the pop-up to close")
        self.assertIsNone(self.app.proc.poll(), "the app ended with a pop-up")

    def test_a_page_the_user_never_touched_cannot_hold_the_window(self):
        self.start()
        started = time.monotonic()
        press("alt+F4")
        self.assertEqual(self.app.wait(), 0)
        self.assertLess(time.monotonic() - started, 2.5, "the close waited for a question")
        self.assertTrue(self.reports("beforeunload"), "the page was not asked")

    def test_a_page_that_never_answers_is_closed_anyway(self):
        self.start("closing/stuck.html")
        self.touch_page()
        self.site.wait_report("stuck")
        press("ctrl+w")
        self.assertEqual(self.app.wait(timeout=15), 0)

    def test_alert_confirm_and_prompt_are_the_windows_own(self):
        self.start()
        self.touch_page()
        press("1")
        dialog, texts, buttons = self.question(f"{HOST} says")
        self.assertIn("Saved to your gallery", texts)
        self.assertEqual(buttons, ["OK"])
        press("Return")
        self.site.wait_report("alert-closed")
        for keys, answer in ((["Return"], True), (["Escape"], False)):
            with self.subTest(keys):
                after = len(self.site.reports)
                press("2")
                dialog, texts, buttons = self.question(f"{HOST} says")
                self.assertIn("Delete this layer?", texts)
                self.assertEqual(sorted(buttons), ["Cancel", "OK"])
                press(*keys)
                self.assertEqual(self.site.wait_report("confirm", after=after)["answer"], answer)
        for keys, answer in ((["ctrl+a", "B", "g", "Return"], "Bg"), (["Escape"], None)):
            with self.subTest(keys):
                after = len(self.site.reports)
                press("3")
                dialog, texts, _ = self.question(f"{HOST} says")
                self.assertIn("Name the layer", texts)
                entry = find(dialog, a11y.pyatspi.ROLE_TEXT)
                wait_for(lambda: entry.getState().contains(a11y.pyatspi.STATE_FOCUSED), what="the entry focused")
                press(*keys)
                self.assertEqual(self.site.wait_report("prompt", after=after)["answer"], answer)
        self.assertIsNone(self.app.proc.poll())


if __name__ == "__main__":
    unittest.main()
