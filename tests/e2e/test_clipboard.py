"""Pictures through the clipboard. WebKitGTK 2.50 gives a page's paste nothing of a picture
another program put on the clipboard: on the user's own Ctrl+V the window hands the page one paste
event carrying it as a PNG file, in clipboardData.items and files, read here by an editor-style
paste handler. A page's own paste events get nothing. A page's image/png clipboard write after
the user's click in its frame reaches other programs, also when the page draws the picture first
(the engine alone refuses that one); a frame of another site cannot borrow its parent's click."""
import os
import subprocess
import time
import unittest

from harness import AppTestCase, wait_for, x
from server import result_png

PNG_SIGNATURE = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]


class ClipboardPictures(AppTestCase):
    home = "clipboard/editor.html"

    def setUp(self):
        super().setUp()
        self.clipboard_owner = None
        self.app = self.start_app()
        self.window = self.app.main_window()
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.site.wait_report("loaded")
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")  # the page has the keyboard

    def tearDown(self):
        if self.clipboard_owner:
            self.clipboard_owner.kill()
            self.clipboard_owner.wait()
        super().tearDown()

    def copy_in_another_program(self, data, mime):
        """Puts `data` on the desktop's clipboard as another program does (xclip owns it)."""
        if self.clipboard_owner:
            self.clipboard_owner.kill()
            self.clipboard_owner.wait()
        path = os.path.join(self.data.name, "clip")
        with open(path, "wb") as f:
            f.write(data)
        # -quiet keeps it in the foreground, where it can be ended: by itself it forks and would
        # hold the test's output open for as long as the X server lives.
        self.clipboard_owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", mime, "-i", path],
                                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                stderr=subprocess.DEVNULL)
        wait_for(lambda: mime in x("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", check=False),
                 what="the clipboard to hold the picture")

    def pastes(self):
        return [r for r in self.site.reports if r.get("kind") == "paste"]

    def paste(self, keys=("ctrl+v",)):
        """The paste events the page's handler saw for one paste of the user's."""
        before = len(self.pastes())
        x("xdotool", "key", *keys)
        wait_for(lambda: len(self.pastes()) > before, what="the paste")
        time.sleep(1)  # a second event would have come by now
        return self.pastes()[before:]

    def test_a_png_from_another_program_reaches_the_page_as_a_file(self):
        png = result_png(7, 5)
        self.copy_in_another_program(png, "image/png")
        for keys in (("ctrl+v",), ("shift+Insert",)):
            with self.subTest(keys):
                [paste] = self.paste(keys)
                self.assertEqual(paste["items"], [{"kind": "file", "type": "image/png"}])
                self.assertEqual(paste["types"], ["Files"])
                for file in (paste["pictures"][0], paste["files"][0]):
                    self.assertEqual((file["name"], file["type"], file["size"]), ("image.png", "image/png", len(png)))
                    self.assertEqual(bytes(file["bytes"]), png)

    def test_another_kind_of_picture_arrives_as_png(self):
        bmp = subprocess.run(["convert", "-size", "6x5", "xc:red", "bmp:-"], capture_output=True, check=True).stdout
        self.copy_in_another_program(bmp, "image/bmp")
        [paste] = self.paste()
        [file] = paste["files"]
        self.assertEqual(file["type"], "image/png")
        self.assertEqual(file["bytes"][:8], PNG_SIGNATURE)

    def test_text_pastes_as_the_engine_gives_it(self):
        self.copy_in_another_program(b"caption", "text/plain")
        [paste] = self.paste()
        self.assertTrue(paste["trusted"])
        self.assertEqual((paste["types"], paste["files"]), (["text/plain"], []))

    def test_a_pages_own_paste_event_gets_nothing(self):
        self.copy_in_another_program(result_png(7, 5), "image/png")
        [paste] = self.paste(("s",))  # the page dispatches one itself
        self.assertFalse(paste["trusted"])
        self.assertEqual((paste["items"], paste["files"]), ([], []))

    def clipboard_png(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"], capture_output=True,
                              timeout=10).stdout

    def test_a_pages_copy_after_the_users_click_reaches_other_programs(self):
        # Written within the click (the engine's own path), then after drawing it first.
        for button_y in (130, 210):
            with self.subTest(button_y=button_y):
                self.copy_in_another_program(b"old", "text/plain")
                after = len(self.site.reports)
                x("xdotool", "mousemove", "--window", self.window, "100", str(button_y), "click", "1")
                self.assertEqual(self.site.wait_report("copied", after=after), {"kind": "copied", "ok": True})
                self.assertEqual(list(self.clipboard_png()[:8]), PNG_SIGNATURE)

    def test_a_frame_cannot_copy_with_its_parents_click(self):
        self.copy_in_another_program(b"old", "text/plain")
        x("xdotool", "mousemove", "--window", self.window, "100", "290", "click", "1")  # the parent's button
        report = self.site.wait_report("frame-copied")
        self.assertFalse(report["ok"], report)
        self.assertIn("NotAllowedError", report["error"])
        self.assertNotIn("image/png", x("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS", check=False))


if __name__ == "__main__":
    unittest.main()
