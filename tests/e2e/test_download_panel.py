"""The downloads panel: each download's line with its name, progress and buttons; Open and Show in
folder; on the accessibility bus, named as a screen reader reads them, and worked from the keys, in
English and in the user's language; a long note kept inside the panel. Run with Debian's own
Python: python3-pyatspi belongs to it."""
import os
import time
import unittest

import test_accessibility as access
from accessibility import fill
from harness import WEB_MAIL_PHONE, install_recording_handler, opened, wait_for, window_title, x
from test_accessibility import InLanguage, press, setUpModule, tearDownModule  # noqa: F401 (the bus)
from test_journey import OnToolsPage


class PanelButtons(OnToolsPage):
    def test_open_and_show_in_folder(self):
        log = install_recording_handler(self.data.name, WEB_MAIL_PHONE + ("text/plain", "inode/directory"))
        self.open_tools()
        self.click("server")
        wait_for(lambda: self.files() == ["report.txt"], what="the report")
        self.away()
        # The file is in place before the engine reports its download finished.
        [[show, open_]] = self.wait_panel_lines(1, "the report's buttons", widths=[2])
        report = f"{self.downloads}/report.txt"

        # Open: the file goes to its type's default app.
        self.click_at(*open_)
        wait_for(lambda: opened(log), what="the file to open")
        self.assertEqual(opened(log), [report])  # a local file goes as its path

        # Show in folder, with no file manager on the desktop's bus: the folder itself opens.
        self.click_at(*show)
        wait_for(lambda: len(opened(log)) == 2, what="the folder to open")
        self.assertEqual(opened(log)[1], self.downloads)

        # With one, it is asked to show the file in its folder, and nothing else opens.
        self.desktop.start_file_manager()
        self.click_at(*show)
        self.assertEqual(self.desktop.file_manager_says(), f"ShowItems file://{report}")
        time.sleep(0.5)
        self.assertEqual(len(opened(log)), 2)

    def test_download_from_a_tool_window_shows_in_the_main_window(self):
        self.open_tools()
        self.click("tool-window")
        self.site.wait_report("tool-window-saved")
        # The name is reserved (an empty file) before the bytes arrive: wait for them too.
        notes = os.path.join(self.downloads, "notes.txt")
        wait_for(lambda: self.files() == ["notes.txt"] and os.path.getsize(notes) > 0, what="the tool window's file")
        with open(notes) as f:
            self.assertEqual(f.read(), "made in the tool window\n")
        popup = wait_for(lambda: next((w for w in self.app.windows() if window_title(w) == "Tool window"), None),
                         what="the tool window")
        # Closed, so that it hides nothing of the main window (asked again, should the window
        # manager not have taken the window on yet).
        wait_for(lambda: self.app.close(popup) or time.sleep(0.5) or popup not in self.app.windows(),
                 what="the tool window to close")
        self.away()
        self.wait_panel_lines(1, "the file in the main window's panel, with its two buttons", widths=[2])


class OnTheBus(InLanguage):
    def test_downloads_panel(self):
        press("d")  # cut short by the server: it fails
        panel = self.find(access.pyatspi.ROLE_NOTIFICATION, self._("Downloads"))
        self.find(access.pyatspi.ROLE_LABEL, "photo.png")
        self.find(access.pyatspi.ROLE_LABEL, starts=self._("Failed: %s").split("%s")[0])
        self.find(access.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))
        # Longer than finished downloads stay: a failure stays until the user dismisses it.
        time.sleep(7)
        # F6 reaches the download's line, named after its file; Tab, its button.
        press("F6")
        self.wait_focus(access.pyatspi.ROLE_LIST_ITEM, "photo.png")
        press("Tab")
        self.wait_focus(access.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))
        self.put_away(panel, "space")
        # Another, then Escape: the panel goes, and the keyboard is the page's again.
        press("d")
        self.find(access.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))
        press("F6")
        self.wait_focus(access.pyatspi.ROLE_LIST_ITEM, "photo.png")
        self.put_away(panel, "Escape")
        # One running: its progress bar is named after the file. Cancel works from the keys, and
        # the keyboard stays on the line, now on its Dismiss.
        press("s")
        self.find(access.pyatspi.ROLE_PROGRESS_BAR, fill(self._("Progress of %s"), "big.bin"))
        press("F6")
        self.wait_focus(access.pyatspi.ROLE_LIST_ITEM, "big.bin")
        press("Tab")
        self.wait_focus(access.pyatspi.ROLE_PUSH_BUTTON, self._("Cancel"))
        press("space")
        self.find(access.pyatspi.ROLE_LABEL, self._("Cancelled"))
        self.wait_focus(access.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))

    def test_a_finished_download_stays_while_the_keyboard_is_on_it(self):
        press("r")
        panel = self.find(access.pyatspi.ROLE_NOTIFICATION, self._("Downloads"))
        self.find(access.pyatspi.ROLE_PUSH_BUTTON, self._("Show in folder"))
        press("F6")
        self.wait_focus(access.pyatspi.ROLE_LIST_ITEM, "report.txt")
        time.sleep(7)  # longer than it stays with neither the pointer nor the keyboard on it
        self.wait_focus(access.pyatspi.ROLE_LIST_ITEM, "report.txt")
        press("F6")  # back to the page: now it goes by itself
        self.page_has_keyboard()
        self.gone(panel)


class InEnglish(OnTheBus):
    pass


class InGerman(OnTheBus):
    language = "de"


def extents(node):
    return node.queryComponent().getExtents(access.pyatspi.DESKTOP_COORDS)


class LongNote(InLanguage):
    """A long note in the downloads panel, in a language whose words run long or right to left:
    the whole text and the buttons stay inside the panel."""

    def assertInside(self, what, box, panel):
        x0, y0, w, h = box
        px, py, pw, ph = panel
        self.assertTrue(w > 0 and h > 0 and px <= x0 and x0 + w <= px + pw and py <= y0 and y0 + h <= py + ph,
                        f"{what} at {box} is not inside the panel at {panel}")

    def test_the_note_and_the_buttons_fit_in_the_panel(self):
        press("r")
        panel = self.find(access.pyatspi.ROLE_NOTIFICATION, self._("Downloads"))
        show = self.find(access.pyatspi.ROLE_PUSH_BUTTON, self._("Show in folder"))
        sx, sy, sw, sh = extents(show)
        # No file manager on this bus and no app for folders: the note says so, with GIO's reason.
        x("xdotool", "mousemove", str(sx + sw // 2), str(sy + sh // 2), "click", "1")
        note = self.find(access.pyatspi.ROLE_LABEL, starts=self._("Cannot show the folder"))
        time.sleep(0.5)  # laid out again
        text = note.queryText()
        self.assertGreater(text.characterCount, 60, "the note is long")
        box = extents(panel)
        self.assertInside("the note's text", text.getRangeExtents(0, text.characterCount, access.pyatspi.DESKTOP_COORDS), box)
        for name in ("Show in folder", "Open"):
            self.assertInside(name, extents(self.find(access.pyatspi.ROLE_PUSH_BUTTON, self._(name))), box)
        # Wrapped to the panel's width, not into a column beside the buttons.
        self.assertGreater(extents(note)[2], box[2] * 0.7)


class LongNoteInGerman(LongNote):
    language = "de"


class LongNoteInArabic(LongNote):
    language = "ar"


del InLanguage, OnTheBus, LongNote  # run only in the languages above


if __name__ == "__main__":
    unittest.main()
