"""A first run: the demo's tour in its own build on its own port, beside a test's site, and
`make run` without a display saying how to see the window and how to stop it."""
import os
import re
import select
import shlex
import signal
import socket
import subprocess
import tempfile
import time
import unittest
from urllib.parse import urlsplit

from harness import (DEMO_APP, DEMO_ORIGIN, HERE, TEST_APP, TITLE, AppTestCase, click_page, opened, wait_for,
                     window_title, x)
from screen import Shot
from test_permission_prompts import click_block, find_prompt

ROOT = os.path.join(HERE, "..", "..")
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(TEST_APP)))
TOUR_HEADER = (0x0F, 0x76, 0x6E)  # the tour's own colour; the test site's pages have none of it
DEMO_PORT = urlsplit(DEMO_ORIGIN).port


def the_window(title=TITLE):
    """The one visible window with this title, whoever started it, or None."""
    found = x("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$", check=False).split()
    return found[0] if len(found) == 1 else None


def interrupt(proc):
    """Ctrl+C in the terminal: SIGINT to the whole process group; what outlives it is killed, loudly."""
    os.killpg(proc.pid, signal.SIGINT)
    try:
        return proc.communicate(timeout=20)[0]
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise AssertionError("Ctrl+C did not end it")


def port_free(port):
    """Whether nothing listens on the port (a bind test would also see the closed connections')."""
    try:
        socket.create_connection(("127.0.0.1", port), 1).close()
        return False
    except ConnectionRefusedError:
        return True


class Tour(AppTestCase):
    """The tour in the demo build, on the demo's port: each thing it offers is there and does
    what the tour says (the find bar and print have tests of their own, in test_browser_keys)."""

    home = "demo/index.html"
    program = DEMO_APP
    port = DEMO_PORT

    def start(self):
        self.app = self.start_app()
        self.wid = self.app.main_window()
        tour = self.site.wait_report("tour")
        self.places = tour["places"]
        return tour

    def click(self, name, wid=None):
        click_page(wid or self.wid, *self.places[name])

    def test_each_thing_to_try_is_there_and_links_tool_and_download_work(self):
        tour = self.start()
        self.assertEqual(self.site.origin, DEMO_ORIGIN)
        self.assertEqual([name for name in self.places if name in ("tool", "elsewhere", "mail", "notify", "find",
                                                                   "print", "recovery")],
                         ["tool", "elsewhere", "mail", "notify", "find", "print", "recovery"])
        self.assertIn("needle", tour["text"])

        self.click("other-site")
        wait_for(lambda: "https://example.org/" in opened(self.opened_log), what="the other site in the browser")
        self.click("mail-link")
        wait_for(lambda: "mailto:hello@example.org?subject=Pictavo" in opened(self.opened_log), what="the mail app")

        self.click("open-tool")  # a pop-up, on the user's click
        tool = wait_for(lambda: next((w for w in self.app.windows() if window_title(w) == "Pictavo — tour tool"),
                                     None), what="the tool's window")
        save = self.site.wait_report("tool")["save"]
        click_page(tool, *save)
        saved = os.path.join(self.downloads, "pictavo-tour.png")
        wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 8, what="the saved picture")
        with open(saved, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertIsNone(self.app.proc.poll())

    def test_permission_request_asks_and_the_failing_page_comes_back(self):
        self.start()
        self.click("ask")
        box = wait_for(lambda: find_prompt(self.wid), what="the notifications question")
        click_block(self.wid, box)
        self.assertEqual(self.site.wait_report("notify")["state"], "denied")

        self.click("fails")
        wait_for(lambda: f"could not load {DEMO_ORIGIN}/demo/comes-back" in self.app.error_text(),
                 what="the failed load")
        self.assertEqual(self.site.wait_report("back", timeout=30)["href"], f"{DEMO_ORIGIN}/demo/comes-back")
        self.assertIsNone(self.app.proc.poll())


class DemoBesideTheTests(AppTestCase):
    """`make demo` while a test's site holds the tests' port: the demo window shows the tour from
    its own server, in a data folder of its own, and Ctrl+C ends all of it."""

    def test_demo_runs_beside_a_test_and_ctrl_c_ends_it(self):
        env = dict(os.environ, XDG_DATA_HOME=self.data.name, XDG_CONFIG_HOME=os.path.join(self.data.name, "config"),
                   G_DEBUG="fatal-criticals")
        demo = subprocess.Popen([os.path.join(ROOT, "scripts", "demo.sh"), os.path.relpath(BUILD, ROOT)], cwd=ROOT, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
        try:
            wid = wait_for(the_window, what="the demo's window")
            wait_for(lambda: Shot(wid).pixel(40, 30) == TOUR_HEADER, what="the tour")
            self.assertEqual(self.site.requests, [], "the test's site answered the demo")
            self.assertFalse(os.path.exists(os.path.join(self.data.name, "com.pictavo.desktop")),
                             "the demo used the data folder it was given")
            self.assertFalse(port_free(DEMO_PORT))
        finally:
            output = interrupt(demo)
        self.assertIn(f"The tour: {DEMO_ORIGIN}/", output)
        self.assertNotIn("Traceback", output)
        wait_for(lambda: the_window() is None, what="the demo's window to go")
        wait_for(lambda: port_free(DEMO_PORT), what="the demo's site to end")


class RunWithoutDisplay(AppTestCase):
    """`make run` with no display: the private X server it starts says where it is, its
    screenshot line works on the running app, and Ctrl+C ends the app and the server."""

    def test_says_how_to_see_the_window_and_how_to_stop(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_DATA_HOME=self.data.name, XDG_CONFIG_HOME=os.path.join(self.data.name, "config"),
                   G_DEBUG="fatal-criticals")
        run = subprocess.Popen([os.path.join(ROOT, "scripts", "with-display.sh"), TEST_APP], env=env,
                               stderr=subprocess.PIPE, start_new_session=True)
        try:
            said, deadline = b"", time.monotonic() + 20  # read unbuffered: select sees only the pipe
            while b"Ctrl+C" not in said:
                ready, _, _ = select.select([run.stderr], [], [], max(0, deadline - time.monotonic()))
                chunk = os.read(run.stderr.fileno(), 4096) if ready else b""
                self.assertTrue(chunk, f"it said only: {said!r}")
                said += chunk
            said = said.decode()
            display = re.search(r"on display (:\d+)", said).group(1)
            shot_line = re.search(r"^\s*To see the window.*?:\s+(import .*)$", said, re.M).group(1)
            self.site.wait_report("loaded")  # the app runs in there
            with tempfile.TemporaryDirectory() as folder:
                subprocess.run(shlex.split(shot_line), cwd=folder, check=True, timeout=30)
                size = x("identify", "-format", "%w %h", os.path.join(folder, "shot.png"))
            self.assertEqual(size, "1920 1080")  # the private server's screen, not ours
            self.assertNotEqual(display, os.environ.get("DISPLAY"))
            self.assertTrue(os.path.exists(f"/tmp/.X{display[1:]}-lock"))
        finally:
            interrupt(run)
        wait_for(lambda: not os.path.exists(f"/tmp/.X{display[1:]}-lock"), what="the private X server to end")


if __name__ == "__main__":
    unittest.main()
