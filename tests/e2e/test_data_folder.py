"""The site's cookies, local storage and IndexedDB live in the data folder across runs."""
import hashlib
import os
import signal
import socket
import time
import unittest

from harness import TITLE, AppTestCase, wait_for, window_title


class Session(AppTestCase):
    home = "session.html"

    def run_once(self, after):
        app = self.start_app()
        wid = app.main_window()
        report = self.site.wait_report("session", after=after)
        return app, wid, report

    def test_site_data_persists_between_runs(self):
        app, wid, first = self.run_once(0)
        self.assertEqual((first["cookie"], first["stored"], first["indexed"]), ("", None, None))
        time.sleep(0.5)  # let the engine write its stores
        app.close(wid)
        self.assertEqual(app.wait(), 0)
        self.assertTrue(os.path.isdir(os.path.join(self.data.name, "com.pictavo.desktop")))

        app, wid, second = self.run_once(1)
        token = first["token"]
        self.assertEqual(second["cookie"], "visit=" + token)
        self.assertEqual(second["stored"], token)
        self.assertEqual(second["indexed"], token)
        # The cookie also went out with the request for the page itself.
        self.assertIn(("/", "visit=" + token), self.site.requests)
        app.close(wid)
        self.assertEqual(app.wait(), 0)

    def test_the_cache_lives_in_the_cache_folder(self):
        folder = os.path.join(self.data.name, "com.pictavo.desktop")
        cache = os.path.join(self.data.name, "cache-home", "com.pictavo.desktop")
        app, wid, first = self.run_once(0)
        time.sleep(0.5)
        app.close(wid)
        self.assertEqual(app.wait(), 0)
        self.assertIn("WebKitCache", os.listdir(cache))
        self.assertEqual(os.stat(cache).st_mode & 0o777, 0o700)
        self.assertNotIn("cache", os.listdir(folder))
        # What an earlier version left in the data folder goes at the next start; the site's
        # cookies and storage beside it stay.
        old = os.path.join(folder, "cache", "WebKitCache", "Version 17")
        os.makedirs(old)
        open(os.path.join(old, "record"), "w").close()
        app, wid, second = self.run_once(1)
        self.assertNotIn("cache", os.listdir(folder))
        self.assertEqual((second["cookie"], second["stored"]), ("visit=" + first["token"], first["token"]))
        app.close(wid)
        self.assertEqual(app.wait(), 0)

    def test_two_runs_at_once_share_the_folder_without_losing_data(self):
        # The first copy owns the data folder; a second launch hands itself over and ends, and
        # its window opens in the first copy, so one engine writes the folder's storage.
        first, first_window, one = self.run_once(0)
        second = self.start_app()
        self.assertEqual(second.wait(timeout=20), 0)
        windows = wait_for(lambda: [w for w in first.windows() if window_title(w) == TITLE][1:] and
                           [w for w in first.windows() if window_title(w) == TITLE], what="a second window")
        second_window = next(w for w in windows if w != first_window)
        two = self.site.wait_report("session", after=1)
        self.assertEqual(two["cookie"], "visit=" + one["token"])
        self.assertEqual(two["stored"], one["token"])
        time.sleep(0.5)
        first.close(second_window)
        wait_for(lambda: second_window not in first.windows(), what="the second window to close")
        self.assertIsNone(first.proc.poll(), "the owner runs on while it has a window")
        first.close(first_window)
        self.assertEqual(first.wait(), 0)

        third, third_window, three = self.run_once(2)
        self.assertEqual(three["cookie"], "visit=" + two["token"])
        self.assertEqual(three["stored"], two["token"])
        self.assertEqual(three["indexed"], two["token"])
        third.close(third_window)
        self.assertEqual(third.wait(), 0)

    def test_a_long_home_folder_still_hands_launches_over(self):
        # A socket's path holds 107 bytes at most; the data folder's path here is 150. The owner's
        # socket lies in the folder all the same, reached through the folder's descriptor, and the
        # user's runtime folder plays no part.
        data_home = os.path.join(self.data.name, "h" * (150 - len(self.data.name) - len("//com.pictavo.desktop")))
        runtime_dir = os.path.join(self.data.name, "runtime")
        os.mkdir(runtime_dir, 0o700)
        folder = os.path.join(data_home, "com.pictavo.desktop")
        for runtime in (None, runtime_dir):
            with self.subTest(runtime_dir=runtime):
                env = {"XDG_DATA_HOME": data_home, "XDG_RUNTIME_DIR": runtime}
                first = self.start_app(env=env)
                first_window = first.main_window()
                self.assertEqual(len(folder), 150)
                self.assertIn("instance.socket", os.listdir(folder))
                self.assertEqual([f for f in os.listdir(runtime_dir) if f.endswith(".socket")], [])
                second = self.start_app(env=env)
                self.assertEqual(second.wait(timeout=20), 0, second.error_text())
                wait_for(lambda: len([w for w in first.windows() if window_title(w) == TITLE]) == 2,
                         what="the second window in the first copy")
                self.assertNotIn("process of its own", first.error_text())
                for window in [w for w in first.windows() if window_title(w) == TITLE]:
                    first.close(window)
                self.assertEqual(first.wait(), 0)
                self.assertNotIn("instance.socket", os.listdir(folder), "the owner's socket goes with it")

    def hands_over(self, first_env=None, second_env=None):
        """A first launch, then a second that hands itself over: one process, two windows. The
        second loads neither GTK nor the engine to do so (the dynamic loader names each library it
        loads)."""
        first = self.start_app(env=first_env)
        first.main_window()
        second = self.start_app(env=dict(second_env or {}, LD_DEBUG="libs"))
        self.assertEqual(second.wait(timeout=20), 0, second.error_text())
        loaded = second.error_text()
        self.assertIn("libglib-2.0.so", loaded)
        self.assertNotRegex(loaded, r"libgtk-3|libwebkit2gtk|-engine\.so")
        wait_for(lambda: len([w for w in first.windows() if window_title(w) == TITLE]) == 2,
                 what="the second window in the first copy")
        self.assertNotIn("process of its own", first.error_text() + second.error_text())
        return first

    def test_launches_in_different_environments_find_one_owner(self):
        # The socket's name comes from the data folder alone: a launch from a session with a
        # runtime folder and one from a shell without (su, cron, ssh) reach the same owner.
        runtime_dir = os.path.join(self.data.name, "runtime")
        os.mkdir(runtime_dir, 0o700)
        for first_env, second_env in (({"XDG_RUNTIME_DIR": runtime_dir}, {"XDG_RUNTIME_DIR": None}),
                                      ({"XDG_RUNTIME_DIR": None}, {"XDG_RUNTIME_DIR": runtime_dir})):
            with self.subTest(first=first_env, second=second_env):
                first = self.hands_over(first_env, second_env)
                for window in [w for w in first.windows() if window_title(w) == TITLE]:
                    first.close(window)
                self.assertEqual(first.wait(), 0)

    def test_a_name_taken_by_someone_else_does_not_split_the_folder(self):
        # Abstract socket names are anyone's to take: a stand-in for another user holds the names
        # the owner once listened on (in the abstract namespace and in the runtime folder). The
        # owner's socket lies in the data folder, where no one else can make one.
        folder = os.path.join(self.data.name, "com.pictavo.desktop")
        name = "norva-" + hashlib.sha256(folder.encode()).hexdigest()[:32] + ".socket"
        runtime_dir = os.path.join(self.data.name, "runtime")
        os.mkdir(runtime_dir, 0o700)
        squatters = []
        for address in ("\0" + f"{os.getuid()}-{name}", os.path.join(runtime_dir, name)):
            squatter = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            squatter.bind(address)
            squatter.listen()
            squatters.append(squatter)
        try:
            for env in ({"XDG_RUNTIME_DIR": None}, {"XDG_RUNTIME_DIR": runtime_dir}):
                with self.subTest(env=env):
                    first = self.hands_over(env, env)
                    for window in [w for w in first.windows() if window_title(w) == TITLE]:
                        first.close(window)
                    self.assertEqual(first.wait(), 0)
        finally:
            for squatter in squatters:
                squatter.close()

    def test_an_owner_that_cannot_listen_keeps_the_folder(self):
        # A directory where the socket goes: the owner cannot listen, says so and keeps the folder;
        # a later launch finds no one to hand over to and ends with the reason, not with an engine
        # of its own on the same folder.
        folder = os.path.join(self.data.name, "com.pictavo.desktop")
        os.makedirs(os.path.join(folder, "instance.socket", "in-the-way"))
        first = self.start_app()
        first_window = first.main_window()
        self.assertIn("later launches cannot open their windows in this one", first.error_text())
        second = self.start_app()
        self.assertNotEqual(second.wait(timeout=30), 0)
        self.assertIn("another copy owns the data folder " + folder + " but does not answer", second.error_text())
        self.assertEqual([w for w in first.windows() if window_title(w) == TITLE], [first_window])
        first.close(first_window)
        self.assertEqual(first.wait(), 0)

    def test_an_owner_that_does_not_answer_gets_no_second_engine_and_opens_nothing_for_launches_that_gave_up(self):
        # A stopped owner: its socket takes the connection, and no one answers. The launch's own
        # ask comes to nothing, the back end then finds the folder locked, and the launch ends
        # with the reason, with no engine of its own on the folder.
        folder = os.path.join(self.data.name, "com.pictavo.desktop")
        first = self.start_app()
        first.main_window()
        os.kill(first.proc.pid, signal.SIGSTOP)
        try:
            second = self.start_app()
            self.assertNotEqual(second.wait(timeout=90), 0)
            self.assertIn("another copy owns the data folder " + folder + " but does not answer", second.error_text())
        finally:
            os.kill(first.proc.pid, signal.SIGCONT)
        # Running again, the owner opens nothing for the asks it held: that launch has ended and
        # said it failed. A launch now is taken, after those asks, and is the one more window.
        third = self.start_app()
        self.assertEqual(third.wait(timeout=90), 0)
        titled = lambda: [w for w in first.windows() if window_title(w) == TITLE]  # noqa: E731
        wait_for(lambda: len(titled()) > 1, what="the third launch's window")
        self.assertEqual(len(titled()), 2)
        for window in titled():
            first.close(window)
        self.assertEqual(first.wait(), 0)

    def test_a_folder_that_cannot_be_locked_still_gets_its_window(self):
        # As on a file system without locks: the launch runs in a process of its own, as every
        # launch did before there was an owner, and says so.
        os.makedirs(os.path.join(self.data.name, "com.pictavo.desktop", "instance.lock"))
        app = self.start_app()
        window = app.main_window()
        self.assertIn("this window runs in a process of its own", app.error_text())
        app.close(window)
        self.assertEqual(app.wait(), 0)

    def test_a_launch_while_the_owner_is_closing_still_gets_a_window(self):
        first, first_window, _ = self.run_once(0)
        first.close(first_window)
        second = self.start_app()  # races the first copy's exit: whoever takes it shows a window
        def shown():
            found = []
            for app in (first, second):
                titled = [w for w in app.windows() if window_title(w) == TITLE] if app.proc.poll() is None else []
                if app is first and first_window in titled:
                    return []  # the close has not happened yet (window ids are reused across clients)
                found += [(app, w) for w in titled]
            return found
        app, window = wait_for(lambda: shown(), what="a window for the second launch")[0]
        other = second if app is first else first
        self.assertEqual(other.wait(), 0)
        app.close(window)
        self.assertEqual(app.wait(), 0)


if __name__ == "__main__":
    unittest.main()
