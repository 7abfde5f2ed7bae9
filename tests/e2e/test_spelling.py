"""Spell checking in the page's text fields, in the user's languages."""
import time
import unittest

from harness import AppTestCase, click_page, wait_for, x
from screen import Shot

GERMAN = "Bildbearbeitung Werkzeuge Zeichnung "  # words of German, misspelt English
FIELD = (40, 40, 600, 120)  # the caption field on spelling.html


def red(p):
    return p[0] > 150 and p[1] < 90 and p[2] < 90


class Spelling(AppTestCase):
    home = "spelling.html"

    def typed(self, language, text):
        """A screenshot of the caption field after typing `text` into it with the user's
        languages `language`."""
        app = self.start_app(env={"LANG": "C.UTF-8", "LC_ALL": None, "LANGUAGE": language})
        wid = app.main_window()
        self.site.wait_report("ready")
        click_page(wid, 100, 100)
        x("xdotool", "type", "--delay", "30", text)
        click_page(wid, 700, 400)  # out of the field: every word is checked by now
        return app, wid

    def test_misspelt_words_are_marked_in_the_users_languages(self):
        for language, marked in (("en_US", True), ("de", False)):
            with self.subTest(language=language):
                app, wid = self.typed(language, GERMAN)
                try:
                    if marked:
                        wait_for(lambda: Shot(wid).find(red, *FIELD), timeout=10, what="the spelling marks")
                    else:
                        time.sleep(2)
                        self.assertIsNone(Shot(wid).find(red, *FIELD))
                        # The field did get the words: a misspelt one of either language is marked.
                        x("xdotool", "mousemove", "--window", wid, "500", "100", "click", "1")
                        x("xdotool", "key", "End")
                        x("xdotool", "type", "--delay", "30", "Zeichnnug ")
                        wait_for(lambda: Shot(wid).find(red, *FIELD), timeout=10, what="the spelling marks")
                finally:
                    app.kill()  # the next run owns the data folder

    def test_a_locale_that_names_no_language_checks_english(self):
        _, wid = self.typed(None, GERMAN)  # LANG=C.UTF-8 alone
        wait_for(lambda: Shot(wid).find(red, *FIELD), timeout=10, what="the spelling marks")

    def test_the_context_menu_offers_corrections(self):
        app, wid = self.typed("en_US", "recieve ")
        wait_for(lambda: Shot(wid).find(red, *FIELD), timeout=10, what="the spelling marks")
        x("xdotool", "mousemove", "--window", wid, "80", "60", "click", "3")
        wait_for(lambda: [w for w in app.windows() if w != wid], what="the context menu")
        # The first item is the correction; choosing it writes it into the field.
        x("xdotool", "key", "Down", "Return")
        time.sleep(0.5)
        x("xdotool", "key", "ctrl+a", "ctrl+c")
        self.assertEqual(x("xclip", "-o", "-selection", "clipboard").strip(), "receive")


if __name__ == "__main__":
    unittest.main()
