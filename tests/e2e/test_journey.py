"""The image tools' journey in the real window: a picture chosen in the desktop's file chooser,
the result saved to the Downloads folder (twice, beside a file of the user's with the same name)
and copied to the clipboard; a server's attachment; a cancelled download; and the message the
user gets when no app can open an address. (The downloads panel's buttons: test_download_panel.)"""
import hashlib
import os
import select
import struct
import subprocess
import time
import unittest
import zlib

from harness import (BIN_DIR, WEB_MAIL_PHONE, AppTestCase, SessionBus, client_geometry,
                     install_recording_handler, wait_for, window_title, x)
from server import attachment_bytes

PAGE = (0x3B, 0x6E, 0xA5)  # the tools page's colour, where the panel appears
HIDE_DELAY = 5.0  # the panel's, after the last download ends


def write_png(path, width, height):
    """A small RGB picture with a different colour in every pixel."""
    rows = b"".join(b"\0" + b"".join(bytes((x * 4 % 256, y * 6 % 256, (x * y) % 256)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def rgba(png_bytes):
    """The pixels of a PNG, whatever its encoding."""
    return subprocess.run(["convert", "png:-", "-depth", "8", "rgba:-"], input=png_bytes, capture_output=True,
                          check=True).stdout


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Screen:
    """One screenshot of the whole X screen."""

    def __init__(self):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                             check=True).stdout
        _, size, _, self.pixels = ppm.split(b"\n", 3)  # "P6", "width height", "255", pixels
        self.width, self.height = map(int, size.split())

    def at(self, px, py):
        i = (py * self.width + px) * 3
        return tuple(self.pixels[i:i + 3])


def panel(screen, client, left=False):
    """The box around whatever covers the page in the window's top-right corner (top-left, where
    the interface runs right to left), or None."""
    cx, cy, cw, _ = client
    columns = range(cx, cx + 500, 2) if left else range(cx + cw - 500, cx + cw, 2)
    found = [(px, py) for py in range(cy, cy + 480, 2) for px in columns
             if max(abs(a - b) for a, b in zip(screen.at(px, py), PAGE)) > 8]
    if not found:
        return None
    return (min(p[0] for p in found), min(p[1] for p in found), max(p[0] for p in found), max(p[1] for p in found))


def buttons(screen, box):
    """The panel's buttons, as centre points, line by line from the top (the newest download first).
    A button is a wide band of the theme's light grey on the panel's white."""
    x0, y0, x1, y1 = box

    def grey(px, py):
        p = screen.at(px, py)
        return all(228 <= c <= 251 for c in p) and not all(c >= 253 for c in p)
    rows = [py for py in range(y0, y1 + 1) if sum(grey(px, py) for px in range(x0, x1 + 1)) >= 30]
    bands, start = [], None
    for py in range(y0, y1 + 2):
        if py in rows and start is None:
            start = py
        elif py not in rows and start is not None:
            if py - start >= 15:
                bands.append((start, py - 1))
            start = None
    lines = []
    for top, bottom in bands:
        scan = top + 2  # above the labels' text
        runs, run = [], None
        for px in range(x0, x1 + 2):
            if px <= x1 and grey(px, scan):
                run = run or [px, px]
                run[1] = px
            elif run:
                if run[1] - run[0] >= 20:
                    runs.append(((run[0] + run[1]) // 2, (top + bottom) // 2))
                run = None
        lines.append(runs)
    return lines


class PrivateDesktop:
    """What the app may reach on this desktop, for one test: a session bus of its own, with no
    service but what the test starts, and the system's data without its applications, so that
    only the test's own handlers can open anything."""

    def __init__(self, root):
        self.bus = SessionBus(root)
        self.address = self.bus.address
        share = os.path.join(root, "share")
        os.makedirs(share)
        for name in os.listdir("/usr/share"):
            if name != "applications":
                os.symlink(os.path.join("/usr/share", name), os.path.join(share, name))
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_DATA_DIRS": share,
                    "GSETTINGS_BACKEND": "memory"}
        self.file_manager = None

    def start_file_manager(self):
        self.file_manager = subprocess.Popen([os.path.join(BIN_DIR, "file_manager")], stdout=subprocess.PIPE,
                                             text=True, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address))
        assert self.file_manager_says() == "ready"

    def file_manager_says(self, timeout=20.0):
        """The file manager's next line, or None when it says nothing in time."""
        ready, _, _ = select.select([self.file_manager.stdout], [], [], timeout)
        return self.file_manager.stdout.readline().strip() if ready else None

    def stop(self):
        if self.file_manager:
            self.file_manager.kill()
            self.file_manager.wait()
            self.file_manager.stdout.close()
        self.bus.stop()


class OnToolsPage(AppTestCase):
    """The tools page of the journey, on a private desktop."""

    home = "journey/tools.html"

    def setUp(self):
        super().setUp()
        self.desktop = PrivateDesktop(self.data.name)
        self.addCleanup(self.desktop.stop)

    def open_tools(self):
        self.app = self.start_app(env=self.desktop.env)
        self.window = self.app.main_window()
        self.rects = self.site.wait_report("ready")["rects"]
        self.client = client_geometry(self.window)
        cx, cy, cw, ch = self.client
        wait_for(lambda: Screen().at(cx + cw // 2, cy + ch // 2) == PAGE, what="the page to paint")

    def point(self, px, py):
        x("xdotool", "mousemove", str(px), str(py))

    def click_at(self, px, py):
        x("xdotool", "mousemove", str(px), str(py), "click", "1")

    def click(self, element):
        left, top, width, height = self.rects[element]
        self.click_at(int(self.client[0] + left + width / 2), int(self.client[1] + top + height / 2))

    def away(self):
        """The pointer over the page, far from the panel."""
        self.point(self.client[0] + 700, self.client[1] + 700)

    def panel(self):
        return panel(Screen(), self.client)

    def wait_panel_lines(self, count, what, widths=None):
        """The panel's button lines, once it shows `count` of them (with `widths` buttons each, when
        given: a line's buttons change as its download ends)."""
        def ready():
            screen = Screen()
            box = panel(screen, self.client)
            found = buttons(screen, box) if box else []
            if widths is not None and [len(line) for line in found] != widths:
                return None
            return found if len(found) == count else None
        return wait_for(ready, what=what)

    def dialogs(self):
        return [w for w in self.app.windows()
                if "_NET_WM_WINDOW_TYPE_DIALOG" in x("xprop", "-id", w, "_NET_WM_WINDOW_TYPE", check=False)]

    def files(self):
        return sorted(os.listdir(self.downloads))

    def choose_in_file_chooser(self, path):
        chooser = wait_for(lambda: next((w for w in self.app.windows() if window_title(w) == "Select Files"), None),
                           what="the file chooser")
        x("xdotool", "windowactivate", "--sync", chooser, check=False)  # new windows get the focus anyway
        time.sleep(0.3)
        # The keys held until the location entry is there: GTK's chooser focuses the entry before it is
        # realized, and hands a key release that comes meanwhile to it (a GLib CRITICAL, fatal in
        # these runs). The same for Return below: it opens on its press.
        x("xdotool", "keydown", "ctrl+l")
        time.sleep(0.4)  # shorter than the X server's key repeat delay
        x("xdotool", "keyup", "ctrl+l")
        time.sleep(0.3)
        x("xdotool", "type", "--delay", "10", path)
        time.sleep(0.3)
        x("xdotool", "keydown", "Return")
        wait_for(lambda: chooser not in self.app.windows(), what="the file chooser to close")
        x("xdotool", "keyup", "Return")


class Journey(OnToolsPage):
    def test_pick_make_save_twice_and_copy(self):
        picture = os.path.join(self.data.name, "holiday.png")
        write_png(picture, 64, 40)
        with open(os.path.join(self.downloads, "result.png"), "wb") as f:
            f.write(b"the user's own result.png")
        self.open_tools()
        self.assertIsNone(self.panel(), "no panel before any download")

        # The page reads the very bytes of the picture chosen in the desktop's file chooser.
        self.click("pick")
        self.choose_in_file_chooser(picture)
        with open(picture, "rb") as f:
            original = f.read()
        self.assertEqual(self.site.wait_report("picked")["files"], [{
            "name": "holiday.png", "type": "image/png", "size": len(original), "head": "89504e470d0a1a0a",
            "sha256": hashlib.sha256(original).hexdigest()}])
        result = self.site.wait_report("result")
        self.assertEqual((result["width"], result["height"]), (64, 40))

        # Saved twice: numbered names beside the user's own file, which keeps its bytes.
        self.click("save")
        wait_for(lambda: "result (1).png" in self.files(), what="the first result")
        self.click("save")
        wait_for(lambda: "result (2).png" in self.files() and len(self.files()) == 3, what="the second result")
        self.assertEqual(self.files(), ["result (1).png", "result (2).png", "result.png"])
        with open(os.path.join(self.downloads, "result.png"), "rb") as f:
            self.assertEqual(f.read(), b"the user's own result.png")
        for name in ("result (1).png", "result (2).png"):
            self.assertEqual(sha256(os.path.join(self.downloads, name)), result["sha256"], name)
        # The result is the picture's negative.
        with open(os.path.join(self.downloads, "result (1).png"), "rb") as f:
            saved = rgba(f.read())
        self.assertEqual(saved, bytes(255 - b if i % 4 < 3 else b for i, b in enumerate(rgba(original))))

        # The panel shows both, each with its two buttons, and the page around its round corners.
        self.wait_panel_lines(2, "both downloads in the panel, each with its two buttons", widths=[2, 2])
        screen = Screen()
        x0, _, x1, y1 = panel(screen, self.client)
        for corner in ((x0, y1), (x1, y1)):
            self.assertLess(max(abs(a - b) for a, b in zip(screen.at(*corner), PAGE)), 60, corner)

        # Copied: the desktop reads the same picture from the clipboard.
        self.click("copy")
        self.assertEqual(self.site.wait_report("copied"), {"kind": "copied", "ok": True})
        clipboard = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"],
                                   capture_output=True, check=True, timeout=10).stdout
        self.assertEqual(rgba(clipboard), saved)

        # The panel stays while the pointer is over it, and goes by itself once it is not.
        box = self.panel()
        self.assertIsNotNone(box)
        self.point((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        time.sleep(HIDE_DELAY + 2)
        self.assertIsNotNone(self.panel(), "the panel went from under the pointer")
        self.away()
        wait_for(lambda: self.panel() is None, timeout=HIDE_DELAY + 5, what="the panel to go")
        self.assertEqual(self.files(), ["result (1).png", "result (2).png", "result.png"])

    def test_server_attachment_and_a_cancelled_download(self):
        self.open_tools()
        self.click("server")
        wait_for(lambda: self.files() == ["report.txt"], what="the report")
        with open(os.path.join(self.downloads, "report.txt"), "rb") as f:
            self.assertEqual(f.read(), attachment_bytes(0, 5000))
        # A server's name with folders and a leading dot: saved visibly, here.
        self.click("odd")
        wait_for(lambda: self.files() == ["profile", "report.txt"], what="the odd name")
        # Cut short by the server (1,000 of 100,000 bytes, then the connection closed): failed, and
        # neither the partial file nor its reserved name stays.
        asked = [path for path, _ in self.site.requests].count("/attachment")
        self.click("cut")
        wait_for(lambda: [path for path, _ in self.site.requests].count("/attachment") > asked, what="the cut file")
        wait_for(lambda: self.files() == ["profile", "report.txt"], what="the cut file's names to go")
        time.sleep(2.0)
        self.assertEqual(self.files(), ["profile", "report.txt"])
        # Its line, at the top, has one button, Dismiss, and stays, longer than a panel of finished
        # downloads would, until the user clicks it.
        self.away()
        [[dismiss], _, _] = self.wait_panel_lines(3, "the failed line")
        time.sleep(7.0)
        self.assertEqual([len(line) for line in self.wait_panel_lines(3, "the failed line, still")], [1, 2, 2])
        self.click_at(*dismiss)
        self.away()
        self.wait_panel_lines(2, "the failed line gone")

        # The big file comes slowly; its line, at the top, has one button: Cancel.
        self.click("slow")
        wait_for(lambda: "big.bin" in self.files(), what="the big file to start")
        self.away()
        lines = self.wait_panel_lines(3, "the big file in the panel")
        self.assertEqual([len(line) for line in lines], [1, 2, 2])
        self.click_at(*lines[0][0])
        # Cancelled: nothing of the big file is left, not even an empty name; its line keeps one
        # button, Dismiss, and the others stay.
        wait_for(lambda: self.files() == ["profile", "report.txt"], what="the cancelled download's files to go")
        time.sleep(1.0)
        self.assertEqual(self.files(), ["profile", "report.txt"])
        [[dismiss], _, _] = self.wait_panel_lines(3, "the cancelled line")
        self.click_at(*dismiss)
        self.away()
        self.assertEqual([len(line) for line in self.wait_panel_lines(2, "the cancelled line gone")], [2, 2])
        self.assertIsNone(self.app.proc.poll())

    def test_closing_the_app_mid_download_leaves_nothing(self):
        self.open_tools()
        self.click("slow")
        wait_for(lambda: "big.bin" in self.files(), what="the big file to start")
        self.app.close(self.window)
        self.assertEqual(self.app.wait(), 0)
        self.assertEqual(self.files(), [])

    def test_without_a_downloads_folder_it_is_made(self):
        home = os.path.join(self.data.name, "home")
        os.mkdir(home)
        os.rmdir(self.downloads)
        self.desktop.env["HOME"] = home
        self.open_tools()
        self.click("server")
        wait_for(lambda: os.path.isdir(self.downloads) and self.files() == ["report.txt"],
                 what="the report in the Downloads folder, made for it")
        self.assertEqual([n for n in os.listdir(home) if not n.startswith(".")], [], "a file went to the home folder")

    def test_no_app_for_an_address(self):
        install_recording_handler(self.data.name, tuple(t for t in WEB_MAIL_PHONE if not t.endswith("/tel")))
        self.open_tools()
        self.click("call")
        # The page gets the system's error text, as before.
        self.assertEqual(self.site.wait_report("called"),
                         {"kind": "called", "ok": False, "value": "Operation not supported (g-io-error-quark error 15)"})
        # And the user a message, in front of the window and not holding it up.
        message = wait_for(lambda: next(iter(self.dialogs()), None), what="the message")
        self.assertIn(hex(int(self.window)), x("xprop", "-id", message, "WM_TRANSIENT_FOR"))
        self.assertNotIn("MODAL", x("xprop", "-id", message, "_NET_WM_STATE"))
        # The page still works meanwhile, and a second failure takes over the same message.
        before = len(self.site.reports)
        self.click("call")
        self.site.wait_report("called", after=before)
        time.sleep(0.5)
        self.assertEqual(self.dialogs(), [message])
        # Closed from the keyboard, the message goes and the app stays.
        x("xdotool", "windowactivate", "--sync", message)
        x("xdotool", "key", "Escape")
        wait_for(lambda: message not in self.app.windows(), what="the message to close")
        self.assertEqual(self.dialogs(), [])
        self.assertIsNone(self.app.proc.poll())


if __name__ == "__main__":
    unittest.main()
