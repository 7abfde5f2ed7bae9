"""The Debian package: built by CPack, read back, checked with Debian's own tools, then installed,
started in the test session's X server the way its desktop entry starts it, and removed without
a trace. Installing changes the machine, so this runs only as root with dpkg (otherwise it exits
77, which ctest reports as skipped) and leaves the package alone when it is already installed."""
import configparser
import gettext
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import accessibility  # noqa: E402
from harness import wait_for  # noqa: E402

BUILD_DIR = os.environ.get("PICTAVO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
VERSION = os.environ.get("PICTAVO_VERSION", "")
APP_ID = "com.pictavo.desktop"
PACKAGE = "pictavo-desktop"
PRIVATE_DIR = "/usr/libexec/pictavo-desktop"
EXTENSION = f"{PRIVATE_DIR}/norva-webext/libnorva-webext.so"

# Everything the package holds besides directories: path -> file mode, or the target of a link.
CONTENTS = {
    "/usr/bin/pictavo-desktop": "-> ../libexec/pictavo-desktop/pictavo-desktop",
    f"{PRIVATE_DIR}/pictavo-desktop": 0o755,
    f"{PRIVATE_DIR}/pictavo-desktop-engine.so": 0o644,
    f"{PRIVATE_DIR}/norva-window.so": 0o644,
    EXTENSION: 0o644,
    f"/usr/share/applications/{APP_ID}.desktop": 0o644,
    f"/usr/share/metainfo/{APP_ID}.metainfo.xml": 0o644,
    f"/usr/share/icons/hicolor/32x32/apps/{APP_ID}.png": 0o644,
    f"/usr/share/icons/hicolor/128x128/apps/{APP_ID}.png": 0o644,
    f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png": 0o644,
    f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
    "/usr/share/man/man1/pictavo-desktop.1.gz": 0o644,
    "/usr/share/doc/pictavo-desktop/changelog.gz": 0o644,
    "/usr/share/doc/pictavo-desktop/copyright": 0o644,
}
with open(os.path.join(HERE, "..", "..", "po", "LINGUAS")) as f:
    LANGUAGES = f.read().split()
CONTENTS.update({f"/usr/share/locale/{language}/LC_MESSAGES/pictavo-desktop.mo": 0o644 for language in LANGUAGES})

work = None
deb = None


def run(*args, check=True, **kw):
    return subprocess.run(args, check=check, capture_output=True, text=True, **kw)


def setUpModule():
    global work, deb
    work = tempfile.TemporaryDirectory()
    run("cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", work.name)
    debs = [f for f in os.listdir(work.name) if f.endswith(".deb")]
    assert len(debs) == 1, debs
    deb = os.path.join(work.name, debs[0])


def tearDownModule():
    work.cleanup()


def on_machine():
    """Whether dpkg has the package installed, or any trace of it (configuration files, a failed step)."""
    status = run("dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE, check=False).stdout
    return len(status) >= 2 and status[1] != "n"


def snapshot(folder):
    """Every entry under folder with its size and modification time."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            found[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns)
    return found


class PackageFile(unittest.TestCase):
    """The .deb as a file: its control data, its contents and what Debian's checkers say."""

    @classmethod
    def setUpClass(cls):
        cls.root = os.path.join(work.name, "unpacked")
        run("dpkg-deb", "-x", deb, cls.root)

    def read(self, path):
        with open(self.root + path, encoding="utf-8") as f:
            return f.read()

    def test_control_fields_and_no_maintainer_scripts(self):
        info = run("dpkg-deb", "-I", deb).stdout
        field = lambda name: run("dpkg-deb", "-f", deb, name).stdout.strip()
        self.assertEqual(field("Package"), PACKAGE)
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Architecture"), run("dpkg", "--print-architecture").stdout.strip())
        self.assertEqual(field("Section"), "graphics")
        self.assertEqual(field("Homepage"), "https://pictavo.app")
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        # dpkg-shlibdeps found the libraries the binaries link: none is listed by hand.
        depends = [d.split()[0] for d in field("Depends").split(", ")]
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libbrotli1", "libpcre2-8-0", "libc6"):
            self.assertIn(library, depends)
        # Spelling dictionaries are recommended, never required.
        self.assertIn("hunspell-en-us", field("Recommends").split(", "))
        self.assertEqual([d for d in depends if d.startswith("hunspell")], [])
        # Only the control file and the checksums: no script runs on install or removal, so
        # removing the package can never touch a user's data folder.
        with tarfile.open(fileobj=io.BytesIO(subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], check=True,
                                                            capture_output=True).stdout)) as control:
            members = sorted(m.name.lstrip("./") for m in control.getmembers() if m.isfile())
        self.assertEqual(members, ["control", "md5sums"], info)

    def test_contents_modes_and_owner(self):
        listing = run("dpkg-deb", "-c", deb).stdout
        with tarfile.open(fileobj=io.BytesIO(subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], check=True,
                                                            capture_output=True).stdout)) as tar:
            members = tar.getmembers()
        found = {}
        for m in members:
            path = "/" + m.name.lstrip("./")
            self.assertEqual((m.uid, m.gid, m.uname, m.gname), (0, 0, "root", "root"), path)
            if m.isdir():
                self.assertEqual(m.mode, 0o755, path)
            elif m.issym():
                found[path] = "-> " + m.linkname
            else:
                found[path] = m.mode
        self.assertEqual(found, CONTENTS, listing)

    def test_desktop_entry_is_valid_and_names_the_window_class(self):
        path = f"/usr/share/applications/{APP_ID}.desktop"
        result = run("desktop-file-validate", self.root + path, check=False)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read_string(self.read(path))
        e = entry["Desktop Entry"]
        self.assertEqual((e["Exec"], e["Icon"], e["StartupWMClass"]), ("pictavo-desktop", APP_ID, APP_ID))
        self.assertIn("Graphics", e["Categories"].split(";"))

    def test_metainfo_is_valid_and_releases_the_projects_version(self):
        path = f"/usr/share/metainfo/{APP_ID}.metainfo.xml"
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", self.root + path, check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("W:", result.stdout)
        component = ET.fromstring(self.read(path))
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual([r.get("version") for r in component.iter("release")], [VERSION])
        self.assertTrue(component.find("screenshots/screenshot/image").text.startswith("https://"))
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")

    def test_lintian_finds_nothing(self):
        # Info and pedantic tags too; the package carries no overrides.
        result = run("lintian", "--info", "--pedantic", "--fail-on", "error,warning,info,pedantic", deb, check=False)
        self.assertEqual((result.returncode, result.stdout), (0, ""))


class Installed(unittest.TestCase):
    """Installed with dpkg, started from the PATH as the desktop entry's Exec line starts it, then
    removed: nothing of it stays on disk, and the user's data folder is left as it was."""

    def setUp(self):
        if on_machine():
            self.skipTest(f"{PACKAGE} is installed on this machine already; its installation is left alone")
        on_disk = [p for p in CONTENTS if os.path.lexists(p)]
        if on_disk:
            self.skipTest(f"files the package would replace are on disk already: {on_disk}")
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)
        self.app = None
        run("dpkg", "-i", deb)
        self.addCleanup(self.remove_if_installed)

    def remove_if_installed(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        if on_machine():
            run("dpkg", "-r", PACKAGE, check=False)

    def start_from_desktop_entry(self, env_more=None):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(f"/usr/share/applications/{APP_ID}.desktop")
        program = shutil.which(entry["Desktop Entry"]["Exec"], path="/usr/local/bin:/usr/bin:/bin")
        self.assertEqual(program, "/usr/bin/pictavo-desktop")
        # The user's data folder in a home of the test's own: ~/.local/share/com.pictavo.desktop.
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = self.home.name
        env["G_DEBUG"] = "fatal-criticals"  # as in the e2e tests: a GLib CRITICAL ends the run
        env.update(env_more or {})
        env = {k: v for k, v in env.items() if v is not None}  # None: left out
        self.app = subprocess.Popen([program], env=env, stderr=subprocess.DEVNULL)
        # The main window by its title: the engine may map windows of its own first.
        out = lambda: run("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid),  # noqa: E731
                          "--name", "^Pictavo — 550\\+ Image Tools$", check=False).stdout.split()
        return wait_for(out, timeout=30.0, what="the installed app's window")[0]

    def test_install_start_close_remove(self):
        owned = run("dpkg", "-L", PACKAGE).stdout.splitlines()
        self.assertTrue(set(CONTENTS) <= set(owned))

        wid = self.start_from_desktop_entry()
        self.assertEqual(os.path.realpath(f"/proc/{self.app.pid}/exe"), f"{PRIVATE_DIR}/pictavo-desktop")
        # The window's class is the desktop entry's StartupWMClass: docks group it under the launcher.
        self.assertEqual(run("xprop", "-id", wid, "WM_CLASS").stdout.strip(),
                         f'WM_CLASS(STRING) = "{APP_ID}", "{APP_ID}"')

        # The web process loaded the installed web-process extension (the page bridge's native end).
        def extension_loaded():
            children = run("ps", "-o", "pid=", "--ppid", str(self.app.pid), check=False).stdout.split()
            for pid in children:
                try:
                    with open(f"/proc/{pid}/maps") as maps:
                        if EXTENSION in maps.read():
                            return True
                except OSError:
                    pass
            return False
        wait_for(extension_loaded, timeout=30.0, what="a web process with the installed extension")

        data = os.path.join(self.home.name, ".local", "share", APP_ID)
        self.assertTrue(os.path.isdir(data))
        run("wmctrl", "-i", "-c", wid)
        self.assertEqual(self.app.wait(timeout=30), 0)
        with open(os.path.join(data, "user-file"), "w") as f:
            f.write("kept")
        before = snapshot(data)

        # As root with the test's home as $HOME: a removal that reached for a user's data folder
        # would find this one.
        run("dpkg", "-r", PACKAGE, env=dict(os.environ, HOME=self.home.name))
        self.assertFalse(on_machine(), "no configuration files or other state stays behind")
        for path in owned:
            if os.path.isdir(path) and not os.path.islink(path):
                # Only directories other packages own too (/usr/share/icons/hicolor/32x32/apps, …) stay.
                owners = run("dpkg-query", "-S", path, check=False)
                self.assertEqual(owners.returncode, 0, f"{path} is left behind")
            else:
                self.assertFalse(os.path.lexists(path), f"{path} is left behind")
        self.assertEqual(snapshot(data), before)

    def test_the_installed_app_speaks_the_users_language(self):
        # Its catalogues are found from the installed executable; a screen reader reads the find
        # bar's name from the accessibility bus.
        with tempfile.TemporaryDirectory() as folder:
            bus = accessibility.AccessibilityBus(folder)
            self.addCleanup(bus.stop)
            pyatspi = accessibility.connect(bus)
            wid = self.start_from_desktop_entry({"DBUS_SESSION_BUS_ADDRESS": bus.address, "NO_AT_BRIDGE": None,
                                                 "LANG": "C.UTF-8", "LANGUAGE": "de"})
            root = wait_for(lambda: accessibility.app_of(self.app.pid), what="the app on the accessibility bus")
            german = gettext.translation("pictavo-desktop", "/usr/share/locale", languages=["de"])
            self.assertNotEqual(german.gettext("Find in page"), "Find in page")
            name = german.gettext("Find in page")

            def find_bar():
                # Pressed again until it shows: a new document (the offline page, committing late)
                # puts the bar away.
                run("xdotool", "windowactivate", "--sync", wid, check=False)
                run("xdotool", "key", "ctrl+f")
                time.sleep(0.5)
                return any(n.getRole() == pyatspi.ROLE_TOOL_BAR and accessibility.node_name(n) == name
                           for n in accessibility.nodes(root))
            wait_for(find_bar, what=f"the find bar named {name!r}")


if __name__ == "__main__":
    if os.geteuid() != 0 or not shutil.which("dpkg"):
        print("skipped: installing the package needs root and dpkg")
        sys.exit(77)
    unittest.main(verbosity=2)
