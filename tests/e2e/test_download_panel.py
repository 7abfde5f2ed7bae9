"""The downloads panel: each download's line with its name, progress and buttons; Open and Show in
folder; on the accessibility bus, named as a screen reader reads them, and worked from the keys, in
English and in the user's language; a long note kept inside the panel; this run's downloads kept
when the panel folds away and brought back (Ctrl+Shift+Y, the context menu), each finished line
naming its folder, a pop-up's download in the pop-up. Run with Debian's own Python: python3-pyatspi
belongs to it."""
import os
import time
import unittest

import accessibility as a11y
from accessibility import app_of, fill, find, node_name, nodes
from harness import WEB_MAIL_PHONE, AppTestCase, install_recording_handler, opened, wait_for, window_title, x
from accessibility import press, setUpModule, tearDownModule  # noqa: F401 (the suite's own bus)
from test_accessibility import InLanguage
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
        panel = self.find(a11y.pyatspi.ROLE_NOTIFICATION, self._("Downloads"))
        self.find(a11y.pyatspi.ROLE_LABEL, "photo.png")
        self.find(a11y.pyatspi.ROLE_LABEL, starts=self._("Failed: %s").split("%s")[0])
        self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))
        # Longer than finished downloads stay: a failure stays until the user dismisses it.
        time.sleep(7)
        # F6 reaches the download's line, named after its file; Tab, its button.
        press("F6")
        self.wait_focus(a11y.pyatspi.ROLE_LIST_ITEM, "photo.png")
        press("Tab")
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))
        self.put_away(panel, "space")
        # Another, then Escape: the panel goes, and the keyboard is the page's again.
        press("d")
        self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))
        press("F6")
        self.wait_focus(a11y.pyatspi.ROLE_LIST_ITEM, "photo.png")
        self.put_away(panel, "Escape")
        # One running: its progress bar is named after the file. Cancel works from the keys, and
        # the keyboard stays on the line, now on its Dismiss.
        press("s")
        self.find(a11y.pyatspi.ROLE_PROGRESS_BAR, fill(self._("Progress of %s"), "big.bin"))
        press("F6")
        self.wait_focus(a11y.pyatspi.ROLE_LIST_ITEM, "big.bin")
        press("Tab")
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Cancel"))
        press("space")
        self.find(a11y.pyatspi.ROLE_LABEL, self._("Cancelled"))
        self.wait_focus(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Dismiss"))

    def test_a_finished_download_stays_while_the_keyboard_is_on_it(self):
        press("r")
        panel = self.find(a11y.pyatspi.ROLE_NOTIFICATION, self._("Downloads"))
        self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Show in folder"))
        press("F6")
        self.wait_focus(a11y.pyatspi.ROLE_LIST_ITEM, "report.txt")
        time.sleep(7)  # longer than it stays with neither the pointer nor the keyboard on it
        self.wait_focus(a11y.pyatspi.ROLE_LIST_ITEM, "report.txt")
        press("F6")  # back to the page: now it goes by itself
        self.page_has_keyboard()
        self.gone(panel)


class InEnglish(OnTheBus):
    pass


class InGerman(OnTheBus):
    language = "de"


def extents(node):
    return node.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)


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
        panel = self.find(a11y.pyatspi.ROLE_NOTIFICATION, self._("Downloads"))
        show = self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._("Show in folder"))
        sx, sy, sw, sh = extents(show)
        # No file manager on this bus and no app for folders: the note says so, with GIO's reason.
        x("xdotool", "mousemove", str(sx + sw // 2), str(sy + sh // 2), "click", "1")
        note = self.find(a11y.pyatspi.ROLE_LABEL, starts=self._("Cannot show the folder"))
        time.sleep(0.5)  # laid out again
        text = note.queryText()
        self.assertGreater(text.characterCount, 60, "the note is long")
        box = extents(panel)
        self.assertInside("the note's text", text.getRangeExtents(0, text.characterCount, a11y.pyatspi.DESKTOP_COORDS), box)
        for name in ("Show in folder", "Open"):
            self.assertInside(name, extents(self.find(a11y.pyatspi.ROLE_PUSH_BUTTON, self._(name))), box)
        # Wrapped to the panel's width, not into a column beside the buttons.
        self.assertGreater(extents(note)[2], box[2] * 0.7)


class LongNoteInGerman(LongNote):
    language = "de"


class LongNoteInArabic(LongNote):
    language = "ar"


del InLanguage, OnTheBus, LongNote  # run only in the languages above


ISOLATE, END = "\u2068", "\u2069"


class DownloadPanel(AppTestCase):
    home = "access/page.html"

    def start(self):
        self.app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": a11y.BUS.address, "NO_AT_BRIDGE": None})
        self.window = self.app.main_window()
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.root = wait_for(lambda: app_of(self.app.proc.pid), what="the app on the accessibility bus")

    def frame(self, title):
        return find(self.root, a11y.pyatspi.ROLE_FRAME, title)

    def panel_in(self, frame):
        return next((n for n in nodes(frame) if n.getRole() == a11y.pyatspi.ROLE_NOTIFICATION), None)

    def lines(self, panel):
        return sorted(node_name(n) for n in nodes(panel) if n.getRole() == a11y.pyatspi.ROLE_LIST_ITEM)

    def gone(self, node):
        wait_for(lambda: not node.getState().contains(a11y.pyatspi.STATE_SHOWING), what=f"{node_name(node)!r} to go")

    def test_the_panel_comes_back_with_this_runs_downloads_and_names_their_folder(self):
        self.start()
        self.site.wait_report("loaded")
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")
        press("r")
        panel = find(self.root, a11y.pyatspi.ROLE_NOTIFICATION, "Downloads")
        find(panel, a11y.pyatspi.ROLE_LABEL, starts="Done · ")
        status = next(node_name(n) for n in nodes(panel) if (node_name(n) or "").startswith("Done · "))
        self.assertTrue(status.endswith(f" · in {ISOLATE}{self.downloads}{END}"), status)
        self.gone(panel)  # by itself, a while after the download ended

        press("ctrl+shift+y")  # back, with the keyboard on its line
        wait_for(lambda: panel.getState().contains(a11y.pyatspi.STATE_SHOWING), what="the panel again")
        self.assertEqual(self.lines(panel), ["report.txt"])
        wait_for(lambda: any(n.getState().contains(a11y.pyatspi.STATE_FOCUSED) for n in nodes(panel)),
                 what="the keyboard on the panel")
        press("Escape")
        self.gone(panel)

        # From the window's own menu, the last items of the page's context menu.
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "3")
        find(self.root, a11y.pyatspi.ROLE_MENU_ITEM, "Downloads")
        press("Up", "Return")
        wait_for(lambda: panel.getState().contains(a11y.pyatspi.STATE_SHOWING), what="the panel from the menu")
        press("Escape")
        self.gone(panel)
        # A new download joins the earlier one.
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")
        press("d")
        find(panel, a11y.pyatspi.ROLE_PUSH_BUTTON, "Dismiss")
        self.assertEqual(self.lines(panel), ["photo.png", "report.txt"])

    def test_a_pop_ups_download_shows_in_the_pop_up(self):
        self.site.home = "downloads/opens-access.html"
        self.start()
        self.site.wait_report("opener-loaded")
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")
        popup = wait_for(lambda: next((w for w in self.app.windows() if window_title(w) == "Access"), None),
                         what="the pop-up")
        self.site.wait_report("loaded")
        x("xdotool", "windowactivate", "--sync", popup, check=False)
        x("xdotool", "mousemove", "--window", popup, "300", "300", "click", "1")
        press("r")
        in_popup = wait_for(lambda: self.panel_in(self.frame("Access")), what="the panel in the pop-up")
        find(in_popup, a11y.pyatspi.ROLE_LABEL, "report.txt")
        main = self.frame("Pictavo — 550+ Image Tools")
        self.assertIsNone(self.panel_in(main), "the download showed under the pop-up, in the main window")

        press("ctrl+w")  # the pop-up goes: its downloads are the main window's now
        wait_for(lambda: popup not in self.app.windows(), what="the pop-up to close")
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        press("ctrl+shift+y")
        panel = wait_for(lambda: self.panel_in(main), what="the panel in the main window")
        self.assertEqual(self.lines(panel), ["report.txt"])


if __name__ == "__main__":
    unittest.main()
