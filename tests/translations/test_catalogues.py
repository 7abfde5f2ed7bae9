"""The translations as the build ships them: every catalogue compiles, is complete and keeps the
placeholders, the template says what the sources say today, and the app and the desktop entry
speak each language."""
import os
import re
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PO = os.path.join(ROOT, "po")
BUILD = os.environ.get("PICTAVO_BUILD_DIR", os.path.join(ROOT, "build"))
DOMAIN = "pictavo-desktop"
with open(os.path.join(PO, "LINGUAS")) as f:
    LANGUAGES = f.read().split()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def run(*args):
    return subprocess.run(args, capture_output=True, text=True)


def entries(path):
    """(msgid, [msgstr…]) of each translated entry, the header left out."""
    out = run("msgcat", "--no-wrap", "--no-location", path).stdout
    found = []
    for block in out.split("\n\n"):
        ids = re.findall(r'^msgid(?:_plural)? "(.*)"$', block, re.M)
        strs = re.findall(r'^msgstr(?:\[\d\])? "(.*)"$', block, re.M)
        if ids and ids[0]:
            found.append((ids, strs))
    return found


def placeholders(text):
    """The printf conversions, positions dropped: %1$s and %s are the same value to fill."""
    return sorted(m.group(2) for m in re.finditer(r"%(\d+\$)?([a-z%])", text) if m.group(2) != "%")


class Catalogues(unittest.TestCase):
    def test_the_template_is_what_the_sources_say(self):
        with tempfile.TemporaryDirectory() as tmp:
            fresh = os.path.join(tmp, "fresh.pot")
            result = run(os.path.join(ROOT, "scripts", "update-translations.sh"), BUILD, fresh)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read(fresh), read(os.path.join(PO, f"{DOMAIN}.pot")),
                             "po/*.pot is stale: run scripts/update-translations.sh build")

    def test_every_language_compiles_completely_and_keeps_the_placeholders(self):
        template = [ids[0] for ids, _ in entries(os.path.join(PO, f"{DOMAIN}.pot"))]
        for language in LANGUAGES:
            with self.subTest(language=language):
                path = os.path.join(PO, f"{language}.po")
                result = run("msgfmt", "--check", "--statistics", "-o", os.devnull, path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("fuzzy", result.stderr)
                self.assertNotIn("untranslated", result.stderr)
                found = entries(path)
                self.assertEqual(sorted(ids[0] for ids, _ in found), sorted(template))
                for ids, strs in found:
                    self.assertTrue(all(strs), ids[0])
                    for s in strs:
                        self.assertEqual(placeholders(s), placeholders(ids[-1]), (ids[0], s))

    def test_the_build_ships_a_catalogue_per_language(self):
        for language in LANGUAGES:
            with self.subTest(language=language):
                mo = os.path.join(BUILD, "bin", "locale", language, "LC_MESSAGES", f"{DOMAIN}.mo")
                self.assertTrue(os.path.isfile(mo), mo)

    def test_the_desktop_entry_and_metainfo_speak_every_language(self):
        linux = os.path.join(BUILD, "desktop", "linux")
        entry = read(os.path.join(linux, "com.pictavo.desktop.desktop"))
        metainfo = read(os.path.join(linux, "com.pictavo.desktop.metainfo.xml"))
        for language in LANGUAGES:
            with self.subTest(language=language):
                self.assertRegex(entry, rf"(?m)^Comment\[{language}\]=\S")
                self.assertRegex(entry, rf"(?m)^Keywords\[{language}\]=\S")
                self.assertIn(f'<summary xml:lang="{language}">', metainfo)
        self.assertIn("Comment[de]=Pictavo-Bildwerkzeuge", entry)


if __name__ == "__main__":
    unittest.main()
