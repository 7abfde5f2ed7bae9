"""The Windows executable: its file read back, and its start under Wine, which has no WebView2
runtime: the missing-runtime dialog, then a fatal stop."""
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
from xml.etree import ElementTree

import pefile

from runtime_registration import STANDIN_DLL, WINE, install, register

HERE = os.path.dirname(os.path.abspath(__file__))
BIN_DIR = os.environ["PICTAVO_WIN_BIN_DIR"]
EXE = os.path.join(BIN_DIR, "pictavo-desktop.exe")
ICON = os.path.join(BIN_DIR, "..", "desktop", "icons", "icon.ico")
US_ENGLISH = 1033
TITLE = "Pictavo — 550+ Image Tools"
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "comctl32.dll", "shcore.dll",
               "bcrypt.dll", "advapi32.dll", "msvcrt.dll", "shlwapi.dll", "version.dll",
               "api-ms-win-core-synch-l1-2-0.dll"}


def resources(pe, type_id):
    """{name: (language, bytes)} of one resource type."""
    out = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != type_id:
            continue
        for name in entry.directory.entries:
            for lang in name.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                out[name.id] = (lang.id, data)
    return out


class ExecutableFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXE)

    def test_is_a_64_bit_gui_program_importing_only_system_dlls(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x8664)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2)  # Windows GUI
        imported = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_icon_group_holds_the_five_images_of_the_icon_file(self):
        groups = resources(self.pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
        self.assertEqual(list(groups), [32512])
        lang, group = groups[32512]
        self.assertEqual(lang, US_ENGLISH)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, 5))
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(5)]
        self.assertEqual([(e[0], e[1]) for e in entries], [(16, 16), (32, 32), (48, 48), (64, 64), (0, 0)])
        self.assertEqual([e[2:6] for e in entries], [(0, 0, 1, 32)] * 5)
        self.assertEqual([e[6] for e in entries], [1128, 4264, 9640, 16936, 270376])
        self.assertEqual([e[7] for e in entries], [1, 2, 3, 4, 5])
        with open(ICON, "rb") as f:
            ico = f.read()
        icons = resources(self.pe, pefile.RESOURCE_TYPE["RT_ICON"])
        self.assertEqual(sorted(icons), [1, 2, 3, 4, 5])
        for i in range(5):
            size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
            lang, data = icons[i + 1]
            self.assertEqual(lang, US_ENGLISH)
            self.assertEqual(data, ico[offset:offset + size], f"image {i + 1}")

    def test_version_information(self):
        lang, _ = resources(self.pe, pefile.RESOURCE_TYPE["RT_VERSION"])[1]
        self.assertEqual(lang, US_ENGLISH)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
        self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags, fixed.FileOS, fixed.FileType, fixed.FileSubtype),
                         (0x3F, 0, 0x40004, 1, 0))
        tables = [t for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo" for t in info.StringTable]
        self.assertEqual([t.LangID for t in tables], [b"000004b0"])
        self.assertEqual(list(tables[0].entries.items()), [
            (b"CompanyName", b"Pictavo"), (b"FileDescription", b"Pictavo"), (b"FileVersion", b"1.0.0"),
            (b"LegalCopyright", b"Copyright (C) 2026 Pictavo"), (b"ProductName", b"Pictavo"),
            (b"ProductVersion", b"1.0.0")])
        translations = [v for info in self.pe.FileInfo[0] if info.Key == b"VarFileInfo" for v in info.Var]
        self.assertEqual([v.entry for v in translations], [{b"Translation": "0x0000 0x04b0"}])

    def test_manifest_asks_for_common_controls_6_and_per_monitor_dpi_awareness(self):
        lang, manifest = resources(self.pe, pefile.RESOURCE_TYPE["RT_MANIFEST"])[1]
        self.assertEqual(lang, US_ENGLISH)
        text = manifest.decode()
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', text)
        self.assertIn('publicKeyToken="6595b64144ccf1df"', text)
        # PerMonitorV2 with PerMonitor as fallback, where Windows reads each (Microsoft's namespaces).
        root = ElementTree.fromstring(manifest)
        settings = "{urn:schemas-microsoft-com:asm.v3}application/{urn:schemas-microsoft-com:asm.v3}windowsSettings/"
        awareness = root.findall(settings + "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        aware = root.findall(settings + "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        self.assertEqual([e.text for e in awareness], ["PerMonitorV2, PerMonitor"])
        self.assertEqual([e.text for e in aware], ["true/pm"])
        for absent in ("requestedExecutionLevel", "supportedOS"):
            self.assertNotIn(absent, text)


def windows_named(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                         capture_output=True, text=True).stdout
    return out.split()


def the_error_dialog(test, proc, say=lambda: ""):
    """The one dialog titled "Error" the process shows within a minute; it must not end before."""
    deadline = time.monotonic() + 60
    while not windows_named("Error") and time.monotonic() < deadline:
        test.assertIsNone(proc.poll(), f"ended before its dialog: {say()}")
        time.sleep(0.2)
    dialogs = windows_named("Error")
    test.assertEqual(len(dialogs), 1)
    return dialogs[0]


class MissingRuntime(unittest.TestCase):
    """Wine has no WebView2 runtime: the start takes the missing-runtime path for real."""

    def test_dialog_then_fatal_stop_and_no_window(self):
        stderr = tempfile.TemporaryFile()
        self.addCleanup(stderr.close)
        proc = subprocess.Popen([WINE, EXE], stderr=stderr)
        try:
            dialog = the_error_dialog(self, proc)
            self.assertEqual(windows_named(TITLE), [])
            # Closed through the window manager: a key pressed on it would outlive the dialog,
            # held down in the X server, and close the next dialog of the session by itself.
            subprocess.run(["wmctrl", "-i", "-c", dialog], check=True)
            status = proc.wait(30)
        finally:
            if proc.poll() is None:
                proc.kill()
        # Fail-fast: the shell sees the low byte of STATUS_STACK_BUFFER_OVERRUN (0xC0000409).
        self.assertEqual(status, 9)
        stderr.seek(0)
        # One line, ended the Windows way (standard error is a text stream there).
        self.assertEqual(stderr.read().decode(), "Failed to setup app: error encountered during setup hook: "
                         "runtime error: Could not find the webview runtime, make sure it is installed\r\n")
        self.assertEqual(windows_named(TITLE), [])


def client_geometry(wid):
    out = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
    value = lambda key: int(out.split(key, 1)[1].split()[0])  # noqa: E731
    return value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")


@unittest.skipUnless(os.path.exists(STANDIN_DLL), "the stand-in runtime is not built")
class MainWindow(unittest.TestCase):
    """With a runtime registered (the tests' stand-in), the main window opens maximized and
    titled, and closing it ends the app with exit code 0. (Where restoring puts it is not checked
    here: under a window manager Wine lets the manager restore it, and the manager never saw the
    centred placement. The arithmetic has its own table.)"""

    def setUp(self):
        root = tempfile.mkdtemp(prefix="pictavo-runtime-")
        self.addCleanup(shutil.rmtree, root, True)
        install(root)
        self.addCleanup(register(root))

    def test_opens_maximized_and_exits_0_when_closed(self):
        proc = subprocess.Popen([WINE, EXE], stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        deadline = time.monotonic() + 60
        while not windows_named(TITLE) and time.monotonic() < deadline:
            self.assertIsNone(proc.poll(), "ended before its window")
            time.sleep(0.2)
        (wid,) = windows_named(TITLE)
        state = lambda: subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], capture_output=True,  # noqa: E731
                                       text=True).stdout
        deadline = time.monotonic() + 20
        while "MAXIMIZED_VERT" not in state() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertIn("MAXIMIZED_HORZ", state())
        self.assertEqual(client_geometry(wid)[2], 1920)  # the screen's whole width
        subprocess.run(["wmctrl", "-i", "-c", wid], check=True)
        self.assertEqual(proc.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
