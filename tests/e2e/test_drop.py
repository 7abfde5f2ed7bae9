"""Files dragged from the desktop never reach the page as HTML drag-and-drop events."""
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


if __name__ == "__main__":
    unittest.main()
