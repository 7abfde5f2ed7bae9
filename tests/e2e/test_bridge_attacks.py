"""Pages that attack the bridge from the product site or from wherever the main window has gone."""
import os
import time
import unittest

from harness import ACL, TITLE, TOO_LONG, AppTestCase, click_page, opened, wait_for, window_title
from test_permission_prompts import click_allow, find_prompt


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for {pid}")


class Hostile(AppTestCase):
    def start_on(self, page):
        self.site.home = page
        app = self.start_app()
        app.main_window()
        return app

    def test_the_invoke_key_never_reaches_page_hooks_and_one_call_posts_one_message(self):
        app = self.start_on("hostile/key.html")
        report = self.site.wait_report("key", timeout=10)
        self.assertEqual(report["leaks"], "")
        self.assertTrue(report["hooks"], "the hooks were in place")
        self.assertEqual(len(report["climbed"].split(";")), 3, report["climbed"])
        self.assertNotIn("function", report["climbed"], "the bridge's own functions stayed out of reach")
        self.assertEqual(report["answer"], {"ok": True, "value": None})
        # The one call reached the launcher, which asks: the page called without the user's input.
        main = app.main_window()
        click_allow(main, wait_for(lambda: find_prompt(main), what="the question for the launch"))
        wait_for(lambda: opened(self.opened_log), what="the launch")
        time.sleep(0.5)
        self.assertEqual(opened(self.opened_log), ["https://example.org/one-message"])

    def test_huge_addresses_are_refused_before_matching_within_bounded_memory(self):
        app = self.start_on("hostile/memory.html")
        self.site.wait_report("memory-ready")
        with open(f"/proc/{app.proc.pid}/clear_refs", "w") as f:
            f.write("5")  # restart the peak from now
        before = status_kib(app.proc.pid, "VmRSS")
        report = self.site.wait_report("memory", timeout=60)
        peak = status_kib(app.proc.pid, "VmHWM")
        self.assertEqual(report["answers"], [{"ok": False, "value": TOO_LONG}] * 4)
        self.assertLess(peak - before, 150 * 1024, f"the host grew from {before} KiB to a peak of {peak} KiB")
        self.assertIsNone(app.proc.poll())
        self.assertEqual(opened(self.opened_log), [])

    def test_a_two_faced_address_is_read_once(self):
        app = self.start_on("hostile/two-faced.html")
        self.site.wait_report("opener-loaded")
        click_page(app.main_window())
        report = self.site.wait_report("two-faced")
        self.assertEqual(report["asked"], 1)
        self.assertEqual(report["returned"], "object")  # the engine's pop-up, on-site
        wait_for(lambda: any(r.get("kind") == "popup" for r in self.site.reports), what="the on-site pop-up")
        time.sleep(0.5)
        self.assertFalse([r for r in self.site.reports if r.get("kind") == "offsite"], "the off-site page loaded")
        self.assertEqual(opened(self.opened_log), [])
        self.assertIsNone(app.proc.poll())

    def test_closing_the_window_stops_queued_launches(self):
        app = self.start_on("hostile/flood.html")
        main = app.main_window()
        queued = self.site.wait_report("flood-queued")
        app.close(main)
        at_close = len(opened(self.opened_log))
        self.assertEqual(app.wait(timeout=30), 0)
        time.sleep(1)  # handlers started before the exit finish writing
        after = len(opened(self.opened_log))
        # The host takes a bounded number of calls at once (fewer refused when launches free room,
        # none when no call waits for a launch).
        self.assertEqual(queued["other"], [])
        self.assertLessEqual(queued["refused"], 3000 - 1024)
        # Without the user's input none of them launches: the bar asks about one.
        self.assertEqual(at_close, 0, "the page launched without the user's input")
        # At most the launches running when the app took the close, a pool's worth (as many workers
        # as cores, at least 4), and those that started while the close was on its way: of 3000.
        workers = max(4, os.cpu_count() or 1)
        self.assertLessEqual(after - at_close, 2 * workers, f"{after - at_close} launches after the window closed")

    def test_off_site_addresses_in_an_engine_popup_behave_as_in_the_main_window(self):
        app = self.start_on("hostile/popup.html")
        self.site.wait_report("opener-loaded")
        click_page(app.main_window())
        report = self.site.wait_report("popup-hostile")
        self.assertEqual(report["returned"], "null")
        self.assertTrue(report["prevented"])
        # A product-site page may not use plugin:shell|open, in a pop-up as in the main window;
        # the refusal is answered, never left hanging.
        self.assertEqual(report["unhandled"], [ACL.format("plugin:shell|open")])
        # The click that opened the pop-up is spent: its script's launch is asked about, there.
        popup = next(w for w in app.windows() if window_title(w) == "Hostile pop-up")
        time.sleep(0.5)
        self.assertEqual(opened(self.opened_log), [])
        click_allow(popup, wait_for(lambda: find_prompt(popup), what="the question in the pop-up"))
        wait_for(lambda: opened(self.opened_log), what="the launch")
        time.sleep(0.3)
        self.assertEqual(opened(self.opened_log), ["https://example.org/from-popup"])
        app.close(popup)
        wait_for(lambda: popup not in app.windows(), what="the pop-up to close")
        self.assertIsNone(app.proc.poll())

    def test_a_third_party_page_in_the_main_window_may_not_launch(self):
        app = self.start_on("hostile/to-third-party.html")
        report = self.site.wait_report("third-party")
        self.assertTrue(report["href"].startswith("http://localhost:"), report["href"])
        self.assertEqual(report["answer"], {"ok": False, "value": ACL.format("open_external")})
        self.assertEqual(report["returned"], "null")  # window.open still takes it, and it is refused
        time.sleep(0.5)
        self.assertEqual(opened(self.opened_log), [])
        self.assertEqual(window_title(app.main_window()), TITLE)


if __name__ == "__main__":
    unittest.main()
