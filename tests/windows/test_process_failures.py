"""The web view when the runtime's processes fail, under Wine against the stand-in runtime
(tests/windows/standin/): each kind as Microsoft documents it, the two reports of a browser's end in
every order the runtime may give them, and the question for a hung page, answered as a user does."""
import json
import subprocess
import time
import unittest

from test_exe import TITLE, windows_named
from test_web_view import (ACL, FATAL_STOP, SITE, SITE_PAGE, Run, close_the_error_dialog, setUpModule,  # noqa: F401
                           standin_registered, wait_for)

VIOLATIONS = ("wrong_thread", "after_close", "plan_error", "timeout", "handler_error", "environment_while_exiting")


def kinds(events):
    return [e["event"] for e in events]


def documents(events):
    return [e for e in events if e["event"] == "document"]


class Failures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        standin_registered(cls)

    def run_app(self, failure, document, timeout=90):
        """A run that moves to SITE_PAGE, plays `failure`, then waits for the `document`th document
        of the web view then live and makes a call from it; its events once it has exited 0."""
        plan = [("navigate", SITE_PAGE), *failure, ("wait_document", str(document)),
                ("call", SITE_PAGE, "plugin:app|version", "{}"), ("wait_replies", "1"), ("close",)]
        run = Run(plan, timeout=timeout)
        self.addCleanup(run.close)
        status = run.wait()
        events = run.records()
        self.assertEqual(status, 0, run.stderr())
        for violation in VIOLATIONS:
            self.assertNotIn(violation, kinds(events), [e for e in events if e["event"] == violation])
        self.assertIn("plan_done", kinds(events))
        return events, run

    def assert_answered_in_last(self, events):
        """The last document is at SITE_PAGE and its call was answered with its own token."""
        last = documents(events)[-1]
        self.assertEqual(last["uri"], SITE_PAGE)
        self.assertFalse(last["error_page"])
        replies = [json.loads(e["text"]) for e in events if e["event"] == "reply"]
        self.assertEqual(replies, [[1, False, json.dumps(ACL.format("plugin:app|version")), last["token"]]])


class BrowserEnds(Failures):
    """Microsoft: "both BrowserProcessExited and ProcessFailed events are raised, but the order is
    not guaranteed". The web view is made again once both have come, or on the exit alone, in the
    same window, at the last address, with the keyboard."""

    def test_each_order_of_the_reports_makes_the_web_view_again(self):
        for order in ("failed_then_exited", "exited_then_failed", "exited_alone"):
            with self.subTest(order=order):
                events, _ = self.run_app([("browser_end", order)], document=1)
                k = kinds(events)
                controllers = [i for i, e in enumerate(events) if e["event"] == "controller"]
                self.assertEqual(len(controllers), 2)
                self.assertEqual(events[controllers[0]]["parent"], events[controllers[1]]["parent"])
                environments = [i for i, e in enumerate(events) if e["event"] == "environment"]
                self.assertEqual(len(environments), 2)
                # Followed from the start: the exit's handler was there before the first web view.
                self.assertLess(k.index("handler"), controllers[0])
                self.assertEqual(events[k.index("handler")]["name"], "BrowserProcessExited")
                # Made again only once the old processes are gone, and on the second report.
                self.assertLess(k.index("browser_exited"), environments[1])
                self.assertLess(k.index("views_closed"), environments[1])
                self.assertEqual([e["by"] for e in events if e["event"] == "closed"], ["runtime", "host"])
                # The remade page takes the keyboard, as the first did.
                focus = [i for i, e in enumerate(events) if e.get("name") == "MoveFocus"]
                self.assertTrue(any(i > controllers[1] for i in focus), "no MoveFocus for the new web view")
                self.assert_answered_in_last(events)

    def test_two_frame_ends_then_the_browser_is_remade_not_the_end(self):
        events, _ = self.run_app([("process_failed", "frame_render_process_exited"),
                                  ("process_failed", "frame_render_process_exited"),
                                  ("process_failed", "browser_process_exited")], document=1)
        self.assertEqual(kinds(events).count("controller"), 2)
        self.assert_answered_in_last(events)

    def test_a_browser_that_keeps_ending_is_told_then_a_fatal_stop(self):
        ends = [("browser_end", "failed_then_exited"), ("wait_document", "1")]
        run = Run([("navigate", SITE_PAGE), *ends, *ends, ("browser_end", "exited_then_failed"), ("pause", "30000")],
                  timeout=90)
        self.addCleanup(run.close)
        close_the_error_dialog(self, run)
        self.assertEqual(run.wait(), FATAL_STOP, run.stderr())
        stderr = run.stderr()
        self.assertEqual(stderr.count("The web view runtime keeps ending"), 1, stderr)
        self.assertEqual(kinds(run.records()).count("controller"), 3)

    def test_a_reload_pending_when_the_browser_ends_dies_with_its_web_view(self):
        events, _ = self.run_app([("process_failed", "render_process_exited"),
                                  ("browser_end", "failed_then_exited"), ("pause", "5000")],  # past the reload's 3 s
                                 document=1, timeout=120)
        self.assertNotIn("Reload", [e.get("name") for e in events])
        self.assertEqual(kinds(events).count("controller"), 2)
        self.assert_answered_in_last(events)


class RendererEnds(Failures):
    """A page renderer's end: the runtime shows its error page, which a reload replaces after 3 s.
    A frame's: its error page stands in that frame only, and the page keeps its state."""

    def test_an_ended_page_renderer_reloads_after_the_error_page(self):
        events, _ = self.run_app([("process_failed", "render_process_exited")], document=4)
        self.assertEqual([(d["uri"], d["error_page"]) for d in documents(events)],
                         [(SITE, False), (SITE_PAGE, False), (SITE_PAGE, True), (SITE_PAGE, False)])
        reloads = [i for i, e in enumerate(events) if e.get("name") == "Reload"]
        self.assertEqual(len(reloads), 1)
        error_page = next(i for i, e in enumerate(events) if e.get("error_page"))
        self.assertGreater(reloads[0], error_page)
        self.assert_answered_in_last(events)

    def test_frame_ends_leave_the_page_alone(self):
        ends = [("process_failed", "frame_render_process_exited")] * 3
        events, run = self.run_app([*ends, ("pause", "4000")], document=2)  # longer than a reload takes
        self.assertEqual([d["uri"] for d in documents(events)], [SITE, SITE_PAGE])
        self.assertNotIn("Reload", [e.get("name") for e in events])
        self.assertEqual(kinds(events).count("controller"), 1)
        self.assert_answered_in_last(events)
        self.assertIn("frame's renderer ended", run.stderr())

    def test_frame_ends_leave_the_page_renderer_its_own_budget(self):
        ends = [("process_failed", "frame_render_process_exited")] * 2
        events, _ = self.run_app([*ends, ("process_failed", "render_process_exited")], document=4)
        self.assertEqual(len([e for e in events if e.get("name") == "Reload"]), 1)
        self.assert_answered_in_last(events)


def question(main, app, seconds=30):
    """The window's question, a dialog with the window's title beside the window."""
    wait_for(lambda: len(windows_named(TITLE)) == 2, app, "the question", seconds)
    (dialog,) = [w for w in windows_named(TITLE) if w != main]
    return dialog


def answer(dialog, *keys):
    """Keys typed on the dialog, as a user does: space presses the focused button on its release,
    so that no key outlives the dialog."""
    subprocess.run(["xdotool", "windowactivate", "--sync", dialog], check=True)
    for key in keys:
        subprocess.run(["xdotool", "key", "--delay", "200", key], check=True)


class HungPage(Failures):
    """WebView2 reports a hung renderer every few seconds while it lasts. The window asks "The page
    isn't responding", Wait or Reload, once per hang; a Wait is kept, a Reload reloads, and once the
    page answers again the question goes by itself."""

    def hung_run(self, hang_ms, then):
        plan = [("navigate", SITE_PAGE), ("hang", str(hang_ms)), *then,
                ("call", SITE_PAGE, "plugin:app|version", "{}"), ("wait_replies", "1"), ("close",)]
        run = Run(plan, timeout=120)
        self.addCleanup(run.close)
        wait_for(lambda: windows_named(TITLE), run, "the window")
        return run, windows_named(TITLE)[0]

    def finish(self, run):
        self.assertEqual(run.wait(), 0, run.stderr())
        events = run.records()
        for violation in VIOLATIONS:
            self.assertNotIn(violation, kinds(events), [e for e in events if e["event"] == violation])
        return events

    def test_wait_keeps_the_page_and_is_not_asked_again_soon(self):
        run, main = self.hung_run(10000, [("pause", "14000")])
        answer(question(main, run), "space")  # Wait, the default
        time.sleep(8)  # reports go on meanwhile
        self.assertEqual(windows_named(TITLE), [main])
        events = self.finish(run)
        self.assertNotIn("Reload", [e.get("name") for e in events])
        self.assertGreater(kinds(events).count("unresponsive_report"), 2)
        self.assert_answered_in_last(events)
        self.assertEqual(len(documents(events)), 2)  # the page kept its document

    def test_reload_reloads_the_hung_page(self):
        run, main = self.hung_run(60000, [("wait_document", "3")])
        answer(question(main, run), "Tab", "space")
        events = self.finish(run)
        self.assertEqual(len([e for e in events if e.get("name") == "Reload"]), 1)
        self.assertEqual(len(documents(events)), 3)
        self.assert_answered_in_last(events)

    def test_the_question_goes_when_the_page_answers_again(self):
        run, main = self.hung_run(3000, [("pause", "25000")])
        question(main, run)
        wait_for(lambda: windows_named(TITLE) == [main], run, "the question to go by itself", 25)
        events = self.finish(run)
        self.assertNotIn("Reload", [e.get("name") for e in events])
        self.assert_answered_in_last(events)


if __name__ == "__main__":
    unittest.main()
