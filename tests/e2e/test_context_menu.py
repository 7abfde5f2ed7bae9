"""The page's context menu offers only what works, and what the window adds to it does what it
says: no "… in New Window" item (the pop-up rules would refuse it, so it did nothing), and Print
to File names the file after the page's title, made safe as a file name. Read over the
accessibility bus; run with Debian's own Python: python3-pyatspi belongs to it."""
import time
import unittest

import accessibility as a11y
from accessibility import press, setUpModule, tearDownModule  # noqa: F401 (the suite's own bus)
from accessibility import AppOnTheBus, find, node_name, nodes
from harness import x


class ContextMenu(AppOnTheBus):
    home = "menu/page.html"

    def menu_at(self, px, py):
        """The names of the context menu's items at (px, py) of the page, once it shows."""
        x("xdotool", "mousemove", "--window", self.window, str(px), str(py), "click", "3")
        find(self.root, a11y.pyatspi.ROLE_MENU_ITEM, "Find in page")  # ours come last: the menu is whole
        names = [node_name(n) for n in nodes(self.root) if n.getRole() == a11y.pyatspi.ROLE_MENU_ITEM]
        press("Escape")
        time.sleep(0.3)
        return names

    def test_no_item_that_does_nothing(self):
        for where, (px, py), kept in (("a link", (80, 55), "Save Link As…"), ("a picture", (100, 160), "Save Image As…")):
            with self.subTest(where):
                names = self.menu_at(px, py)
                self.assertIn(kept, names)
                self.assertEqual([n for n in names if n and n.endswith("in New Window")], [])

    def test_print_to_file_offers_the_pages_title(self):
        x("xdotool", "mousemove", "--window", self.window, "600", "500", "click", "1")
        press("ctrl+p")
        dialog = find(self.root, a11y.pyatspi.ROLE_DIALOG, "Print")
        printer = find(dialog, a11y.pyatspi.ROLE_TABLE_CELL, "Print to File")
        box = printer.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
        x("xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
        # The file's button shows its path, shortened at the front ("...output.pdf" before).
        button = find(dialog, a11y.pyatspi.ROLE_PUSH_BUTTON, starts="...")
        self.assertTrue(node_name(button).endswith("Poster_draft 2 – Editor.pdf"), node_name(button))
        press("Escape")


if __name__ == "__main__":
    unittest.main()
