"""The page shown when the site cannot be reached speaks the user's language down to its detail
line: the engine's common errors are named in the user's words, the engine's own text kept
beneath. Read over the accessibility bus, as a screen reader reads the page; run with Debian's
own Python: python3-pyatspi belongs to it."""
import gettext
import os
import unittest

import accessibility as a11y
from accessibility import setUpModule, tearDownModule  # noqa: F401 (the suite's own bus)
from accessibility import app_of
from harness import BIN_DIR, AppTestCase, wait_for


def paragraphs(root):
    """The texts of the page's paragraphs, top to bottom."""
    found, stack = [], [root]
    while stack:
        node = stack.pop()
        try:
            if node.getRole() == a11y.pyatspi.ROLE_PARAGRAPH:
                y = node.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS).y
                found.append((y, node.queryText().getText(0, -1)))
            stack.extend(c for c in node if c is not None)
        except Exception:  # gone meanwhile
            continue
    return [text for _, text in sorted(found)]


class ErrorPage(AppTestCase):
    def test_the_detail_is_in_the_users_language_with_the_engines_words_beneath(self):
        words = gettext.translation("pictavo-desktop", os.path.join(BIN_DIR, "locale"), languages=["de"])
        ours = words.gettext("Error: connection refused")
        self.assertNotEqual(ours, "Error: connection refused")
        self.site.stop()  # nothing listens: refused
        app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": a11y.BUS.address, "NO_AT_BRIDGE": None,
                                  "LANG": "C.UTF-8", "LC_ALL": None, "LANGUAGE": "de"})
        app.main_window()
        root = wait_for(lambda: app_of(app.proc.pid), what="the app on the accessibility bus")
        texts = wait_for(lambda: (lambda t: t if ours in t else None)(paragraphs(root)), what="the detail line")
        engine = [t for t in texts if "Connection refused" in t]
        self.assertEqual(len(engine), 1, texts)
        self.assertGreater(texts.index(engine[0]), texts.index(ours), "the engine's words are not beneath")


if __name__ == "__main__":
    unittest.main()
