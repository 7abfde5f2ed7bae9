"""The executables as built, read back: each hands a launch over without GTK or the engine, whose
module lies beside it."""
import os
import re
import subprocess
import unittest

BIN_DIR = os.environ.get("PICTAVO_BIN_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
EXECUTABLES = ("pictavo-desktop", "pictavo-desktop-testsite", "pictavo-desktop-demo")
ENGINE_LIBRARY = re.compile(r"^lib(gtk|gdk|webkit2gtk|javascriptcoregtk|soup|cairo|pango|X11)[-.]")


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", run("readelf", "-d", path))


def loaded(path):
    """Every library the dynamic loader brings in for `path`, its dependencies' dependencies too."""
    return [line.split()[0] for line in run("ldd", path).splitlines() if "=>" in line]


class Executables(unittest.TestCase):
    def test_the_executable_loads_neither_gtk_nor_the_engine(self):
        for name in EXECUTABLES:
            with self.subTest(name):
                exe = os.path.join(BIN_DIR, name)
                self.assertEqual([lib for lib in loaded(exe) if ENGINE_LIBRARY.match(lib)], [])
                self.assertIn("libgmodule-2.0.so.0", needed(exe))

    def test_the_engine_is_the_module_beside_it_and_shows_one_entry_point(self):
        for name in EXECUTABLES:
            with self.subTest(name):
                module = os.path.join(BIN_DIR, name + "-engine.so")
                libraries = needed(module)
                self.assertTrue({"libwebkit2gtk-4.1.so.0", "libgtk-3.so.0"} <= set(libraries), libraries)
                shown = [line.split()[-1] for line in run("nm", "-D", "--defined-only", module).splitlines()
                         if line.split()[1] == "T"]
                self.assertEqual(shown, ["norva_engine_run"])
                # The executable looks for it by that file name, beside itself.
                with open(os.path.join(BIN_DIR, name), "rb") as f:
                    self.assertTrue(re.search(rb"(^|[^-\w])" + re.escape((name + "-engine.so\0").encode()), f.read()))

    def test_the_first_window_is_shown_by_a_gtk_module_without_the_engine(self):
        # The window maps while the engine loads: its module needs GTK and nothing of the engine.
        module = os.path.join(BIN_DIR, "norva-window.so")
        self.assertIn("libgtk-3.so.0", needed(module))
        self.assertEqual([lib for lib in loaded(module) if re.match(r"^lib(webkit2gtk|javascriptcoregtk|soup)", lib)],
                         [])
        shown = [line.split()[-1] for line in run("nm", "-D", "--defined-only", module).splitlines()
                 if line.split()[1] == "T"]
        self.assertEqual(shown, ["norva_show_first_window"])
        for name in EXECUTABLES:
            with self.subTest(name):
                with open(os.path.join(BIN_DIR, name), "rb") as f:
                    self.assertIn(b"norva-window.so\0", f.read())


if __name__ == "__main__":
    unittest.main()
