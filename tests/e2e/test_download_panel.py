"""The downloads panel as a user finds their files again: it keeps this run's downloads when it
folds away and comes back on Ctrl+Shift+Y and from the context menu, each finished line says
which folder the file is in, and a pop-up's download shows in the pop-up, then, once the pop-up
has gone, in the main window. Read over the accessibility bus; run with Debian's own Python."""
import tempfile
import unittest

from accessibility import AccessibilityBus, app_of, connect, find, node_name, nodes
from harness import AppTestCase, wait_for, window_title, x

pyatspi = None
BUS = None
FOLDER = None
ISOLATE, END = "\u2068", "\u2069"


def setUpModule():
    global BUS, FOLDER, pyatspi
    FOLDER = tempfile.TemporaryDirectory()
    BUS = AccessibilityBus(FOLDER.name)
    pyatspi = connect(BUS)


def tearDownModule():
    BUS.stop()
    FOLDER.cleanup()


def press(*keys):
    x("xdotool", "key", "--delay", "120", *keys)


class DownloadPanel(AppTestCase):
    home = "access/page.html"

    def start(self):
        self.app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": BUS.address, "NO_AT_BRIDGE": None})
        self.window = self.app.main_window()
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.root = wait_for(lambda: app_of(self.app.proc.pid), what="the app on the accessibility bus")

    def frame(self, title):
        return find(self.root, pyatspi.ROLE_FRAME, title)

    def panel_in(self, frame):
        return next((n for n in nodes(frame) if n.getRole() == pyatspi.ROLE_NOTIFICATION), None)

    def lines(self, panel):
        return sorted(node_name(n) for n in nodes(panel) if n.getRole() == pyatspi.ROLE_LIST_ITEM)

    def gone(self, node):
        wait_for(lambda: not node.getState().contains(pyatspi.STATE_SHOWING), what=f"{node_name(node)!r} to go")

    def test_the_panel_comes_back_with_this_runs_downloads_and_names_their_folder(self):
        self.start()
        self.site.wait_report("loaded")
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")
        press("r")
        panel = find(self.root, pyatspi.ROLE_NOTIFICATION, "Downloads")
        find(panel, pyatspi.ROLE_LABEL, starts="Done · ")
        status = next(node_name(n) for n in nodes(panel) if (node_name(n) or "").startswith("Done · "))
        self.assertTrue(status.endswith(f" · in {ISOLATE}{self.downloads}{END}"), status)
        self.gone(panel)  # by itself, a while after the download ended

        press("ctrl+shift+y")  # back, with the keyboard on its line
        wait_for(lambda: panel.getState().contains(pyatspi.STATE_SHOWING), what="the panel again")
        self.assertEqual(self.lines(panel), ["report.txt"])
        wait_for(lambda: any(n.getState().contains(pyatspi.STATE_FOCUSED) for n in nodes(panel)),
                 what="the keyboard on the panel")
        press("Escape")
        self.gone(panel)

        # From the window's own menu, the last items of the page's context menu.
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "3")
        find(self.root, pyatspi.ROLE_MENU_ITEM, "Downloads")
        press("Up", "Return")
        wait_for(lambda: panel.getState().contains(pyatspi.STATE_SHOWING), what="the panel from the menu")
        press("Escape")
        self.gone(panel)
        # A new download joins the earlier one.
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")
        press("d")
        find(panel, pyatspi.ROLE_PUSH_BUTTON, "Dismiss")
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
        find(in_popup, pyatspi.ROLE_LABEL, "report.txt")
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
