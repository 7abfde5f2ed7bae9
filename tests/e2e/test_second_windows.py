"""A second launch's window joins the running window's web process only when that process shows
the product site and answers at once; otherwise it gets one of its own and shows its page all the
same."""
import os
import unittest

from harness import TITLE, AppTestCase, wait_for, web_processes, window_title

PRODUCT = "http://127.0.0.1:47180/"


def cpu_ticks(pid):
    """The processor time a process has used, in clock ticks (/proc/PID/stat: utime + stime)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0



class SecondWindows(AppTestCase):
    home = "windows/second.html"

    def second_launch(self, first_home, ready=None):
        """The first window on `first_home`, then (once `ready(first)` holds) a second launch
        whose window must show its page: the first copy and what its first page reported."""
        self.site.first_home = first_home
        first = self.start_app()
        first.main_window()
        shown = self.site.wait_report("first")
        if ready:
            wait_for(lambda: ready(first), what="the first window ready")
        second = self.start_app()
        self.assertEqual(second.wait(timeout=20), 0, second.error_text())
        wait_for(lambda: len([w for w in first.windows() if window_title(w) == TITLE]) == 2,
                 what="the second window in the first copy")
        report = self.site.wait_report("second", timeout=15)
        self.assertEqual(report["href"], PRODUCT)
        self.assertIsNone(first.proc.poll(), first.error_text())
        return first, shown

    def test_a_first_window_on_another_site_is_not_joined(self):
        first, shown = self.second_launch("windows/elsewhere.html")
        self.assertTrue(shown["href"].startswith("http://localhost:"), shown)
        self.assertGreaterEqual(len(web_processes(first.proc.pid)), 2)

    def test_a_hung_first_window_is_not_joined(self):
        # Its process runs nothing else while the page loops: the second page reports, so it runs
        # in a process of its own.
        # A second launch hands over in a few milliseconds: it waits until the page loops (its
        # process has used a processor for a second since), not just until it has reported.
        since = {}
        def looping(app):
            ticks = {pid: cpu_ticks(pid) for pid in web_processes(app.proc.pid)}
            for pid, used in ticks.items():
                since.setdefault(pid, used)
            return any(used - since[pid] >= os.sysconf("SC_CLK_TCK") for pid, used in ticks.items())
        first, _ = self.second_launch("windows/hung.html", looping)
        self.assertGreaterEqual(len(web_processes(first.proc.pid)), 2)

    def test_a_first_window_on_the_product_site_is_joined(self):
        self.site.first_home = "windows/other-site.html"  # on the product site: it reports "first"
        first = self.start_app()
        first.main_window()
        self.site.wait_report("first")
        before = web_processes(first.proc.pid)
        second = self.start_app()
        self.assertEqual(second.wait(timeout=20), 0, second.error_text())
        self.assertEqual(self.site.wait_report("second", timeout=15)["href"], PRODUCT)
        self.assertEqual(web_processes(first.proc.pid), before)


if __name__ == "__main__":
    unittest.main()
