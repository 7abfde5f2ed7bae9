"""The main window as a user sees it: title, placement, limits, closing, start-up failures."""
import os
import re
import signal
import struct
import subprocess
import time
import unittest

from harness import (BIN_DIR, TITLE, TEST_APP, AppTestCase, cardinals, client_geometry, wait_for, web_processes,
                     window_title, wm_state, work_area, x)


def ico_first_image_argb(path):
    """The icon file's first image as _NET_WM_ICON holds it: one ARGB number per pixel, top down."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 6 + 12)[0]
    size = struct.unpack_from("<I", data, offset + 4)[0]
    pixels = []
    for row in range(size):
        start = offset + 40 + 4 * size * (size - 1 - row)
        for col in range(size):
            b, g, r, a = data[start + 4 * col:start + 4 * col + 4]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
    return size, pixels



class MainWindow(AppTestCase):
    def test_shows_the_apps_icon_and_class(self):
        app = self.start_app()
        wid = app.main_window()
        # The class docks match against the desktop entry's StartupWMClass: the app's identifier.
        self.assertEqual(x("xprop", "-id", wid, "WM_CLASS").strip(),
                         'WM_CLASS(STRING) = "com.pictavo.desktop", "com.pictavo.desktop"')
        size, pixels = ico_first_image_argb(os.path.join(BIN_DIR, "..", "desktop", "icons", "icon.ico"))
        out = x("xprop", "-id", wid, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON", check=False)
        values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])] if "=" in out else []
        self.assertEqual(values[:2], [size, size])
        self.assertEqual(values[2:2 + size * size], pixels)
        app.close(wid)
        self.assertEqual(app.wait(), 0)

    def test_opens_maximized_titled_and_restores_centred_at_1280x900(self):
        app = self.start_app()
        wid = app.main_window()
        loaded = self.site.wait_report("loaded")
        self.assertEqual(loaded["href"], self.site.origin + "/")
        self.assertEqual(window_title(wid), TITLE)
        wait_for(lambda: "MAXIMIZED_HORZ" in wm_state(wid) and "MAXIMIZED_VERT" in wm_state(wid), what="maximized")

        x("wmctrl", "-i", "-r", wid, "-b", "remove,maximized_vert,maximized_horz")
        wait_for(lambda: "MAXIMIZED" not in wm_state(wid), what="restored")
        wait_for(lambda: client_geometry(wid)[2:] == (1280, 900), what="the 1280x900 client area")
        cx, cy, cw, ch = client_geometry(wid)
        left, right, top, bottom = cardinals(wid, "_NET_FRAME_EXTENTS")
        ax, ay, aw, ah = work_area()
        # The outer rectangle (client plus frame) is centred in the work area, halves truncated.
        self.assertEqual(cx - left, ax + (aw - (cw + left + right)) // 2)
        self.assertEqual(cy - top, ay + (ah - (ch + top + bottom)) // 2)

        # The window manager cannot shrink it below 900x600.
        x("xdotool", "windowsize", wid, "400", "300")
        time.sleep(0.5)
        _, _, w, h = client_geometry(wid)
        self.assertEqual((w, h), (900, 600))
        x("xdotool", "windowsize", wid, "1700", "1000")
        wait_for(lambda: client_geometry(wid)[2:] == (1700, 1000), what="growing past the default size")

        app.close(wid)
        self.assertEqual(app.wait(), 0)

    def test_title_never_follows_the_page(self):
        self.site.home = "probe.html"
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("probe")
        time.sleep(0.3)
        self.assertEqual(window_title(wid), TITLE)

    def test_second_start_opens_a_second_window_in_the_running_copy(self):
        self.site.home = "probe.html"
        first = self.start_app()
        first_window = first.main_window()
        self.site.wait_report("probe")
        second = self.start_app()
        self.assertEqual(second.wait(timeout=20), 0)  # handed over at once
        second_window = wait_for(lambda: next((w for w in first.windows()
                                               if w != first_window and window_title(w) == TITLE), None),
                                 what="the second window")
        self.site.wait_report("probe", after=1)
        # It joins the running web process rather than waiting for one of its own to start.
        self.assertEqual(len(web_processes(first.proc.pid)), 1)
        self.assertTrue(os.path.isdir(os.path.join(self.data.name, "com.pictavo.desktop")))
        first.close(second_window)
        wait_for(lambda: second_window not in first.windows(), what="the second window to close")
        self.assertIsNone(first.proc.poll())
        first.close(first_window)
        self.assertEqual(first.wait(), 0)

    def test_arguments_are_ignored(self):
        app = self.start_app(args=("--help", "https://example.org"))
        app.main_window()
        self.assertEqual(self.site.wait_report("loaded")["href"], self.site.origin + "/")

    def test_unreachable_site_still_opens_the_window(self):
        self.site.stop()
        self.site.httpd = _Stopped()
        app = self.start_app()
        wid = app.main_window()
        time.sleep(1.0)
        self.assertIsNone(app.proc.poll())
        app.close(wid)
        self.assertEqual(app.wait(), 0)


class StartedMinimized(AppTestCase):
    """A window the window manager does not show at once is never drawn: its page loads anyway."""

    RULES = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications><application class="com.pictavo.desktop"><iconic>yes</iconic></application></applications>
</openbox_config>
"""

    def replace_window_manager(self, *args):
        check = lambda: x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)  # noqa: E731
        before = check()
        subprocess.Popen(["openbox", "--sm-disable", "--replace", *args],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: check() != before and "window" in check(), what="the window manager replaced")

    def test_a_window_started_minimized_still_loads_its_page(self):
        rules = os.path.join(self.data.name, "openbox-iconic.xml")
        with open(rules, "w") as f:
            f.write(self.RULES)
        self.replace_window_manager("--config-file", rules)
        self.addCleanup(self.replace_window_manager)  # the session's own settings again
        app = self.start_app()
        # Not among the visible windows the harness looks for.
        titled = lambda: [w for w in x("xdotool", "search", "--pid", str(app.proc.pid), check=False).split()  # noqa: E731
                          if window_title(w) == TITLE]
        wid = wait_for(lambda: next(iter(titled()), None), what="the main window")
        wait_for(lambda: "HIDDEN" in wm_state(wid), what="the window minimized")
        self.assertEqual(self.site.wait_report("loaded")["href"], self.site.origin + "/")
        app.close(wid)
        self.assertEqual(app.wait(), 0)


class _Stopped:
    def shutdown(self):
        pass

    def server_close(self):
        pass


class StartupFailure(unittest.TestCase):
    def test_no_display_is_a_fatal_stop_without_a_window(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        proc = subprocess.run([TEST_APP], env=env, capture_output=True, timeout=30)
        self.assertEqual(proc.returncode, -signal.SIGABRT)
        self.assertEqual(proc.stderr.decode(),
                         "error while running Pictavo desktop app: failed to initialize GTK: no display available\n")


if __name__ == "__main__":
    unittest.main()
