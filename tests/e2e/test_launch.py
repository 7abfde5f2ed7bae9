"""The launch: the first window shows with GTK alone before the engine's libraries load, and is
the window the app keeps; a launch that is about to stop shows no window first. The dynamic
loader names each library as it loads it (LD_DEBUG=libs), in order."""
import os
import re
import unittest

from harness import TITLE, AppTestCase, wait_for, window_title


def loaded_in_order(text):
    """The files the dynamic loader started, first to last (a library before those that need it)."""
    return re.findall(r"^\s*\d+:\s+calling init: (\S+)$", text, re.M)


class Launch(AppTestCase):
    def test_the_window_comes_before_the_engine_and_is_the_one_the_app_keeps(self):
        app = self.start_app(env={"LD_DEBUG": "libs"})
        window = app.main_window()
        self.assertEqual(self.site.wait_report("loaded")["href"], self.site.origin + "/")
        files = loaded_in_order(app.error_text())
        names = [os.path.basename(f) for f in files]
        self.assertIn("norva-window.so", names)
        engine = next(i for i, n in enumerate(names) if n.endswith("-engine.so"))
        self.assertLess(names.index("norva-window.so"), engine, "the engine's module loaded before the window's")
        self.assertLess(next(i for i, n in enumerate(names) if n.startswith("libgtk-3")), engine)
        # One window, the launch's, with the page in it.
        self.assertEqual([w for w in app.windows() if window_title(w) == TITLE], [window])
        app.close(window)
        self.assertEqual(app.wait(), 0)

    def test_a_launch_that_is_about_to_stop_shows_no_window_first(self):
        # The data folder cannot be made (its parent is a file): the app stops with the reason,
        # and nothing of GTK's first stage is loaded before.
        blocked = os.path.join(self.data.name, "not-a-folder")
        with open(blocked, "w"):
            pass
        app = self.start_app(env={"XDG_DATA_HOME": blocked, "LD_DEBUG": "libs"})
        self.assertNotEqual(app.wait(timeout=60), 0)
        text = app.error_text()
        self.assertIn("failed to create the web view data folder", text)
        names = [os.path.basename(f) for f in loaded_in_order(text)]
        self.assertIn("libglib-2.0.so.0", names)  # the loader's record is there
        self.assertNotIn("norva-window.so", names)


if __name__ == "__main__":
    unittest.main()
