""""Save Image As" from the page's context menu, in the real window: the desktop's file chooser asks
where, offering a proper name for results at data: and blob: addresses and at a path with no
extension (never the payload, never the blob's id); a cancel leaves nothing; a file the user picks
over one of theirs is replaced only by the whole new one."""
import base64
import os
import time
import unittest

from harness import AppTestCase, wait_for, window_title, x
from server import result_png

# Where tests/site/save/images.html shows each result, in the page.
IMAGES = {"data": (140, 115), "blob": (380, 115), "path": (620, 115)}
SAVE_IMAGE_POSITION = 1  # the first item of the engine's menu for an image


class SaveImageAs(AppTestCase):
    home = "save/images.html"

    def open_page(self):
        self.wid = self.start_app().main_window()
        loaded = self.site.wait_report("loaded")
        self.data_bytes = base64.b64decode(loaded["data"].split(",", 1)[1])
        time.sleep(0.5)  # the images laid out

    def files(self):
        return sorted(os.listdir(self.downloads))

    def save_image_as(self, which):
        """Right click on the image and choose "Save Image As" by its place in the menu; returns the
        file chooser."""
        x("xdotool", "windowactivate", "--sync", self.wid, check=False)
        px, py = IMAGES[which]
        x("xdotool", "mousemove", "--window", self.wid, str(px), str(py), "click", "3")
        time.sleep(0.8)  # the menu up
        for _ in range(SAVE_IMAGE_POSITION):
            x("xdotool", "key", "Down")
            time.sleep(0.1)
        x("xdotool", "key", "Return")
        chooser = wait_for(lambda: next((w for w in self.apps[0].windows() if window_title(w) == "Save Image"), None),
                           what="the file chooser")
        x("xdotool", "windowactivate", "--sync", chooser, check=False)
        time.sleep(0.5)
        return chooser

    def press(self, chooser, key):
        # Held until the chooser is gone: GTK hands a key release that comes meanwhile to a widget
        # that is not there yet (a CRITICAL, fatal in these runs).
        x("xdotool", "keydown", key)
        wait_for(lambda: chooser not in self.apps[0].windows(), what="the file chooser to close")
        x("xdotool", "keyup", key)

    def saved(self, name, expected):
        path = os.path.join(self.downloads, name)

        def whole():
            if any(f.endswith(".part") for f in self.files()) or not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                return f.read() == expected
        wait_for(whole, what=f"{name} saved whole")

    def test_results_get_a_proper_name_numbered_beside_the_users_own(self):
        self.open_page()
        with open(os.path.join(self.downloads, "image.png"), "wb") as f:
            f.write(b"the user's own image.png")
        self.press(self.save_image_as("data"), "Return")
        self.saved("image (1).png", self.data_bytes)
        self.press(self.save_image_as("blob"), "Return")
        self.saved("image (2).png", self.data_bytes)
        self.press(self.save_image_as("path"), "Return")
        self.saved("result.png", result_png())
        self.assertEqual(self.files(), ["image (1).png", "image (2).png", "image.png", "result.png"])
        with open(os.path.join(self.downloads, "image.png"), "rb") as f:
            self.assertEqual(f.read(), b"the user's own image.png")

    def test_a_cancel_saves_nothing_and_leaves_nothing(self):
        self.open_page()
        self.press(self.save_image_as("blob"), "Escape")
        time.sleep(1.5)
        self.assertEqual(self.files(), [])
        # Nor does it hold anything up: the next one saves.
        self.press(self.save_image_as("data"), "Return")
        self.saved("image.png", self.data_bytes)
        self.assertEqual(self.files(), ["image.png"])

    def test_a_chosen_file_of_the_users_is_replaced_whole_once_confirmed(self):
        self.open_page()
        with open(os.path.join(self.downloads, "image.png"), "wb") as f:
            f.write(b"the user's own image.png")
        chooser = self.save_image_as("data")
        before = set(self.apps[0].windows())
        x("xdotool", "key", "ctrl+a")
        x("xdotool", "type", "--delay", "10", "image.png")
        time.sleep(0.3)
        x("xdotool", "keydown", "Return")
        question = wait_for(lambda: next(iter(set(self.apps[0].windows()) - before), None),
                            what="the question whether to replace it")
        x("xdotool", "keyup", "Return")
        time.sleep(0.5)
        with open(os.path.join(self.downloads, "image.png"), "rb") as f:
            self.assertEqual(f.read(), b"the user's own image.png", "replaced before the answer")
        x("xdotool", "windowactivate", "--sync", question, check=False)
        time.sleep(0.3)
        self.press(chooser, "Return")  # "Replace", the question's default
        self.saved("image.png", self.data_bytes)
        self.assertEqual(self.files(), ["image.png"])


if __name__ == "__main__":
    unittest.main()
