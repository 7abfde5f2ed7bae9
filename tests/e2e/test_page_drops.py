"""Files dragged from the desktop never reach the page as HTML drag-and-drop events; what the page
drags within itself drops there."""
import os
import subprocess
import time
import unittest

from harness import BIN_DIR, AppTestCase, wait_for, x


class FileDrop(AppTestCase):
    home = "drop.html"

    def drag(self, to_x, to_y):
        x("xdotool", "mousemove", "100", "80", "mousedown", "1")
        for step in range(1, 11):  # a real drag: many small moves
            x("xdotool", "mousemove", str(100 + (to_x - 100) * step // 10), str(80 + (to_y - 80) * step // 10))
            time.sleep(0.05)
        time.sleep(0.3)
        x("xdotool", "mouseup", "1")

    def test_dropped_file_does_not_reach_the_page(self):
        app = self.start_app()
        app.main_window()
        self.site.wait_report("ready")
        source = subprocess.Popen([os.path.join(BIN_DIR, "drag_source")], stdout=subprocess.PIPE, text=True)
        try:
            wait_for(lambda: x("xdotool", "search", "--onlyvisible", "--name", "norva-drop-control", check=False),
                     what="the drag source")
            time.sleep(0.5)
            # The drag works through this X server: the control window receives the file.
            self.drag(100, 370)
            self.assertEqual(source.stdout.readline().strip(), "received file:///tmp/picture.png")
            # The same drag onto the app's page brings the page nothing.
            self.drag(1000, 600)
            time.sleep(1.0)
            self.assertEqual([r for r in self.site.reports if r.get("kind") == "drag"], [])
            self.assertIsNone(app.proc.poll())
        finally:
            source.kill()
            source.wait()
            source.stdout.close()


class DropWithin(AppTestCase):
    home = "drop-within.html"

    def test_an_element_dragged_in_the_page_drops_in_the_page(self):
        app = self.start_app()
        wid = app.main_window()
        self.site.wait_report("ready")
        x("xdotool", "windowactivate", "--sync", wid, check=False)
        # From the layer (50..200, 50..150) onto the bin (400..650, 300..500), in small moves.
        x("xdotool", "mousemove", "--window", wid, "120", "100", "mousedown", "1")
        for step in range(1, 21):
            x("xdotool", "mousemove", "--window", wid, str(120 + 400 * step // 20), str(100 + 300 * step // 20))
            time.sleep(0.05)
        time.sleep(0.3)
        x("xdotool", "mouseup", "1")
        self.site.wait_report("dragstart")
        self.assertEqual(self.site.wait_report("drop", timeout=5)["data"], "layer-1")
        self.assertIsNone(app.proc.poll())


if __name__ == "__main__":
    unittest.main()
