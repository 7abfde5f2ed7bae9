"""The Windows installer under Wine: a silent install and uninstall, and its WebView2 runtime step.

Nothing here reaches the internet or runs a real bootstrapper. The helper's signature check runs on
local files (/verify runs nothing). Every run that could download, each installer run included
(a runtime that the installer failed to find would send its helper to the network), happens in a
network namespace of its own (`unshare -n`), where no interface is up: WinHTTP fails there for
certain. A WinHTTP proxy in the prefix's registry would not do: Wine 8 resolved the download's host
directly with one set.
"""
import http.server
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ["PICTAVO_WIN_BUILD_DIR"]
INSTALLER = os.environ["PICTAVO_INSTALLER"]
EXE = os.path.join(BUILD, "bin", "pictavo-desktop.exe")
HELPER = os.path.join(BUILD, "bin", "runtime-setup.exe")
MAKE_INSTALLER = os.environ["PICTAVO_MAKE_INSTALLER"]
STAND_IN = os.environ["PICTAVO_BOOTSTRAPPER_STAND_IN"]
WINE = os.path.join(HERE, "..", "..", "scripts", "wine.sh")
SIGN = os.path.join(HERE, "..", "..", "packaging", "windows", "sign.sh")

# What the configuration record says (desktop/config.cpp, desktop/CMakeLists.txt).
NAME = "Pictavo"
VERSION = "1.0.0"
IDENTIFIER = "com.pictavo.desktop"
PUBLISHER = "Pictavo"
DESCRIPTION = "Pictavo Desktop — 550+ Image Tools"
PROGRAM = "pictavo-desktop.exe"
UNINSTALLER = "pictavo-desktop-uninstall.exe"
LOG = "pictavo-desktop-install.log"

UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
STABLE = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENT_STATE = rf"Microsoft\EdgeUpdate\ClientState\{STABLE}"
CLIENT = rf"Microsoft\EdgeUpdate\Clients\{STABLE}"
# Where the app (and so setup) looks for a runtime: per machine in the 32-bit view, per user.
RUNTIME_KEYS = [rf"HKLM\SOFTWARE\WOW6432Node\{CLIENT_STATE}", rf"HKCU\Software\{CLIENT_STATE}"]
# Where Microsoft's updater also records it, which neither reads.
CLIENTS_KEYS = [rf"HKLM\SOFTWARE\WOW6432Node\{CLIENT}", rf"HKCU\Software\{CLIENT}"]


def wine(*args, network=True, timeout=120, env=None):
    """(exit code, standard output and error) of a Windows program; network=False runs it with no
    network at all, env adds to its environment. Output goes through a file: Wine's services must not
    hold a pipe of ours."""
    with tempfile.TemporaryFile() as out:
        command = [WINE, *args] if network else ["unshare", "-n", WINE, *args]
        code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=timeout,
                              env={**os.environ, **(env or {})}).returncode
        out.seek(0)
        return code, out.read().decode(errors="replace")


def unix_path(windows):
    code, out = wine("winepath", "-u", windows)
    assert code == 0, out
    return out.strip()


def windows_path(unix):
    code, out = wine("winepath", "-w", unix)
    assert code == 0, out
    return out.strip()


def folder(variable):
    code, out = wine("cmd", "/c", f"echo %{variable}%")
    assert code == 0, out
    return out.strip()


def reg_values(key):
    """{name: value} of a registry key, or None when there is no such key."""
    code, out = wine("reg", "query", key)
    if code != 0:
        return None
    values = {}
    for line in out.splitlines():
        parts = line.strip().split("    ")
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def reg_set(key, name, value):
    code, out = wine("reg", "add", key, "/v", name, "/d", value, "/f")
    assert code == 0, out


def reg_delete(key):
    wine("reg", "delete", key, "/f")


def fake_runtime(key, dll=True, version="120.0.2210.91"):
    """A runtime's folder recorded under `key` as its installer records it, with its DLL (any
    bytes: setup only looks for the file) or without; returns what removes both."""
    root = tempfile.mkdtemp(prefix="pictavo-fake-runtime-")
    folder = os.path.join(root, version)
    os.makedirs(os.path.join(folder, "EBWebView", "x64"))
    if dll:
        with open(os.path.join(folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"), "wb") as f:
            f.write(b"MZ")
    reg_set(key, "EBWebView", windows_path(folder))

    def remove():
        reg_delete(key)
        shutil.rmtree(root, ignore_errors=True)
    return remove


def shortcut(path):
    """The target, working folder and description of a shell link (.lnk)."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = 0x4C
    if flags & 0x1:  # an item ID list
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & 0x2:  # link info, with the local base path
        size, _, _, _, base = struct.unpack_from("<IIIII", data, offset)
        start = offset + base
        target = data[start:data.index(b"\0", start)].decode("latin-1")
        offset += size
    strings = {}
    for flag, key in ((0x4, "description"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            # Wine counts the terminating NUL in.
            strings[key] = data[offset + 2:offset + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            offset += 2 + 2 * count
    return target, strings.get("folder"), strings.get("description")


def wait_for_window(pattern, seconds=60, settle=0, besides=()):
    """The visible window whose title matches, once it has been there for `settle` seconds (the
    uninstaller's first window can be the one that hands over to its copy and goes); windows in
    `besides` do not count."""
    deadline = time.monotonic() + seconds
    seen, since = None, 0.0
    while time.monotonic() < deadline:
        found = [w for w in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                                           capture_output=True, text=True).stdout.split() if w not in besides]
        if found and found[0] == seen:
            if time.monotonic() - since >= settle:
                return seen
        else:
            seen, since = (found[0] if found else None), time.monotonic()
        time.sleep(0.2)
    return None


def wait_for_uninstaller_copy(seconds=60):
    """Until the uninstaller's copy in the temporary folder (~nsu*.tmp) has ended: the original
    returns as soon as it has started it, and a process just started may not yet show its
    Windows command line, so the copy counts as ended only once a second passes without it."""
    deadline = time.monotonic() + seconds
    absent_since = None
    while time.monotonic() < deadline:
        if subprocess.run(["pgrep", "-f", r"~nsu[^\\]*\.tmp"], capture_output=True).returncode == 0:
            absent_since = None
        elif absent_since is None:
            absent_since = time.monotonic()
        elif time.monotonic() - absent_since >= 1:
            return
        time.sleep(0.2)
    raise AssertionError("the uninstaller did not finish")


def diagnosis():
    """What the folder, its log and the processes looked like, for a failure's message."""
    log = os.path.join(INSTDIR, LOG)
    text = read(log).decode(errors="replace") if os.path.exists(log) else "(no log)"
    listing = os.listdir(INSTDIR) if os.path.exists(INSTDIR) else "(no folder)"
    processes = subprocess.run(["ps", "-eo", "pid,stat,cmd"], capture_output=True, text=True).stdout
    copies = {d: os.listdir(os.path.join(TEMP, d)) for d in os.listdir(TEMP) if d.startswith("~nsu")}
    return f"\n{listing}\n{text}\nuninstaller copies: {copies}\n" + \
        "\n".join(p for p in processes.splitlines() if ":\\" in p)


def visible_windows():
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True,
                         text=True).stdout.split()
    return [subprocess.run(["xdotool", "getwindowname", i], capture_output=True, text=True).stdout.strip()
            for i in ids]


def no_network():
    try:
        return subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0
    except FileNotFoundError:
        return False


OFFLINE = no_network()
needs_offline = unittest.skipUnless(OFFLINE, "no network namespace can be made here (unshare -n): an installer "
                                    "run could reach the network")


def setUpModule():
    global LOCAL, INSTDIR, START_MENU, DATA, TEMP
    # The Wine server and the prefix's services start here, outside any namespace, and stay up.
    LOCAL = unix_path(folder("LOCALAPPDATA"))
    INSTDIR = os.path.join(LOCAL, "Programs", NAME)
    START_MENU = os.path.join(unix_path(folder("APPDATA")), "Microsoft", "Windows", "Start Menu", "Programs")
    DATA = os.path.join(LOCAL, IDENTIFIER)
    TEMP = unix_path(folder("TEMP"))
    for key in RUNTIME_KEYS + CLIENTS_KEYS + [UNINSTALL_KEY]:
        reg_delete(key)
    shutil.rmtree(INSTDIR, ignore_errors=True)


def tearDownModule():
    # Windows deletes the uninstaller's copies at the next restart; a test prefix never restarts.
    for name in os.listdir(TEMP):
        if name.startswith("~nsu") and name.endswith(".tmp"):
            shutil.rmtree(os.path.join(TEMP, name), ignore_errors=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class InstallerFile(unittest.TestCase):
    def test_a_64_bit_installer_that_asks_for_no_elevation_with_the_records_version(self):
        pe = pefile.PE(INSTALLER)
        self.assertEqual(pe.FILE_HEADER.Machine, 0x8664)
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
        strings = {k.decode(): v.decode() for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
                   for table in info.StringTable for k, v in table.entries.items()}
        self.assertEqual({k: strings.get(k) for k in ("ProductName", "ProductVersion", "FileVersion", "CompanyName")},
                         {"ProductName": NAME, "ProductVersion": VERSION, "FileVersion": VERSION,
                          "CompanyName": PUBLISHER})
        manifests = [e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]]
        data = manifests[0].directory.entries[0].directory.entries[0].data.struct
        self.assertIn('level="asInvoker"', pe.get_data(data.OffsetToData, data.Size).decode())


class Installs(unittest.TestCase):
    """Silent installs and uninstalls, each test's undone after it."""

    def setUp(self):
        os.makedirs(DATA, exist_ok=True)
        with open(os.path.join(DATA, "keep.txt"), "w") as f:
            f.write("the user's own")
        self.addCleanup(shutil.rmtree, DATA, True)
        self.addCleanup(shutil.rmtree, INSTDIR, True)
        self.addCleanup(reg_delete, UNINSTALL_KEY)

    def install(self, *args, installer=INSTALLER):
        code, out = wine(installer, "/S", *args, network=False)
        self.assertEqual(code, 0, out + diagnosis())

    def uninstall(self, command=None):
        """Runs the entry's quiet uninstall command, as "Apps & features" would, or the one given."""
        if command is None:
            command = reg_values(UNINSTALL_KEY)["QuietUninstallString"]
        program, args = command[1:].split('"', 1)
        # The uninstaller copies itself to the temporary folder and returns at once; the copy works.
        code, out = wine(program, *args.split(), network=False)
        self.assertEqual(code, 0, out + diagnosis())
        wait_for_uninstaller_copy()

    def log(self):
        with open(os.path.join(INSTDIR, LOG), encoding="utf-8") as f:
            return f.read().splitlines()

    def with_runtime(self):
        """A runtime registered for setup to find: the runtime step then does nothing."""
        self.addCleanup(fake_runtime(RUNTIME_KEYS[1]))


class InstallAndUninstall(Installs):
    """Silent installs, what they leave, the uninstaller, what it leaves."""

    @needs_offline
    def test_installs_per_user_registers_and_uninstalls_keeping_the_users_data(self):
        self.addCleanup(fake_runtime(RUNTIME_KEYS[1]))
        self.install()

        self.assertEqual(sorted(os.listdir(INSTDIR)), sorted([LOG, PROGRAM, UNINSTALLER]))
        # The very executable the build made: its icon, version information and manifest included.
        self.assertEqual(read(os.path.join(INSTDIR, "pictavo-desktop.exe")), read(EXE))
        installed = windows_path(INSTDIR)
        exe = installed + "\\pictavo-desktop.exe"
        self.assertEqual(shortcut(os.path.join(START_MENU, f"{NAME}.lnk")), (exe, installed, DESCRIPTION))
        entry = reg_values(UNINSTALL_KEY)
        size = int(entry.pop("EstimatedSize"), 16)
        self.assertEqual(entry, {
            "DisplayName": NAME, "DisplayVersion": VERSION, "Publisher": PUBLISHER,
            "DisplayIcon": exe + ",0", "InstallLocation": installed,
            "UninstallString": f'"{installed}\\{UNINSTALLER}"', "QuietUninstallString": f'"{installed}\\{UNINSTALLER}" /S',
            "NoModify": "0x1", "NoRepair": "0x1"})
        files = sum(os.path.getsize(os.path.join(INSTDIR, n)) for n in os.listdir(INSTDIR))
        self.assertTrue(files // 1024 - 4 <= size <= files // 1024 + 4, (size, files))
        # Nothing else logged: giving the shortcut its AppUserModelID did not fail (Wine's shell
        # links keep no property store in the file, so the ID itself is not read back here).
        self.assertEqual(self.log(), [f"{NAME} {VERSION} into {installed}",
                                      "WebView2 Runtime 120.0.2210.91 found: nothing to install"])

        self.uninstall()
        self.assertFalse(os.path.exists(INSTDIR))
        self.assertFalse(os.path.exists(os.path.join(START_MENU, f"{NAME}.lnk")))
        self.assertIsNone(reg_values(UNINSTALL_KEY))
        self.assertEqual(os.listdir(DATA), ["keep.txt"])
        with open(os.path.join(DATA, "keep.txt")) as f:
            self.assertEqual(f.read(), "the user's own")

    @needs_offline
    def test_the_uninstallers_page_deletes_the_browsing_data_when_ticked(self):
        self.addCleanup(fake_runtime(RUNTIME_KEYS[1]))
        self.install()
        code, out = wine(reg_values(UNINSTALL_KEY)["UninstallString"].strip('"'), network=False)
        self.assertEqual(code, 0, out)
        window = wait_for_window(f"^{NAME} Uninstall", settle=2)
        self.assertIsNotNone(window, f"no uninstaller window among {visible_windows()}; {out}" + diagnosis())
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        keys = lambda *k: subprocess.run(["xdotool", "key", "--delay", "300", *k], check=True)  # noqa: E731
        keys("Return")  # past the confirmation, to the components
        time.sleep(2)
        keys("Down", "space")  # the second box, the data, ticked
        time.sleep(0.5)
        keys("Return")  # uninstall
        deadline = time.monotonic() + 60
        while (os.path.exists(INSTDIR) or os.path.exists(DATA)) and time.monotonic() < deadline:
            time.sleep(0.2)
        keys("Return")  # closes the last page
        wait_for_uninstaller_copy()
        self.assertFalse(os.path.exists(INSTDIR))
        self.assertFalse(os.path.exists(DATA))

    @needs_offline
    def test_uninstalling_an_older_copy_leaves_a_newer_installs_entry_alone(self):
        self.addCleanup(fake_runtime(RUNTIME_KEYS[1]))
        other = os.path.join(LOCAL, "OtherPictavo")  # /D= takes no quotes, and Wine quotes spaces
        self.addCleanup(shutil.rmtree, other, True)
        self.install()
        old = reg_values(UNINSTALL_KEY)["QuietUninstallString"]
        self.install("/D=" + windows_path(other))
        self.uninstall(old)
        self.assertFalse(os.path.exists(INSTDIR))
        self.assertEqual(reg_values(UNINSTALL_KEY)["InstallLocation"], windows_path(other))
        self.assertEqual(shortcut(os.path.join(START_MENU, f"{NAME}.lnk"))[1], windows_path(other))
        self.uninstall()
        self.assertFalse(os.path.exists(other))
        self.assertIsNone(reg_values(UNINSTALL_KEY))
        self.assertFalse(os.path.exists(os.path.join(START_MENU, f"{NAME}.lnk")))

    @needs_offline
    def test_a_chosen_folder_keeps_its_own_files_and_the_size_counts_only_ours(self):
        self.with_runtime()
        shared = os.path.join(LOCAL, "SharedTools")
        self.addCleanup(shutil.rmtree, shared, True)
        os.makedirs(shared)
        # Another program's files, under the names setup used to take, and a large one of the user's.
        theirs = {"install.log": b"another program's log\r\n", "uninstall.exe": b"MZ another program",
                  "data.bin": os.urandom(3 << 20)}
        for name, data in theirs.items():
            with open(os.path.join(shared, name), "wb") as f:
                f.write(data)
        self.install("/D=" + windows_path(shared))

        ours = sum(os.path.getsize(os.path.join(shared, n)) for n in (PROGRAM, UNINSTALLER, LOG))
        size = int(reg_values(UNINSTALL_KEY)["EstimatedSize"], 16)
        self.assertTrue(ours // 1024 - 1 <= size <= ours // 1024 + 1, (size, ours))
        self.uninstall()
        self.assertEqual(sorted(os.listdir(shared)), sorted(theirs))
        for name, data in theirs.items():
            self.assertEqual(read(os.path.join(shared, name)), data, name)
        self.assertIsNone(reg_values(UNINSTALL_KEY))

    @needs_offline
    def test_uninstalling_while_the_program_runs_removes_nothing_until_it_is_closed(self):
        self.with_runtime()
        self.install()
        reg_delete(RUNTIME_KEYS[1])  # no runtime: the program shows its missing-runtime dialog and waits
        app = subprocess.Popen([WINE, os.path.join(INSTDIR, PROGRAM)], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: app.poll() is None and app.kill())
        dialog = wait_for_window("^Error$")
        self.assertIsNotNone(dialog, f"the program shows no dialog: {visible_windows()}")
        link = os.path.join(START_MENU, f"{NAME}.lnk")
        whole = lambda: (sorted(os.listdir(INSTDIR)), reg_values(UNINSTALL_KEY), os.path.exists(link))  # noqa: E731
        before = whole()

        # The error level reaches a caller that runs a copy in place, as NSIS documents (the
        # uninstaller itself hands over to a copy and returns at once).
        copy = tempfile.mkdtemp(dir=TEMP)
        self.addCleanup(shutil.rmtree, copy, True)
        shutil.copy(os.path.join(INSTDIR, UNINSTALLER), copy)
        code, out = wine(os.path.join(copy, UNINSTALLER), "/S", "_?=" + windows_path(INSTDIR), network=False)
        self.assertEqual(code, 2, out + diagnosis())
        self.assertEqual(whole(), before)
        self.uninstall()  # the entry's quiet command
        self.assertEqual(whole(), before)
        self.assertEqual(read(os.path.join(INSTDIR, PROGRAM)), read(EXE))

        # Closed through the window manager: a key pressed on the dialog can stay held in Wine.
        subprocess.run(["wmctrl", "-i", "-c", dialog], check=True)
        app.wait(60)
        self.uninstall()
        self.assertFalse(os.path.exists(INSTDIR))
        self.assertIsNone(reg_values(UNINSTALL_KEY))
        self.assertFalse(os.path.exists(link))

    @needs_offline
    def test_a_runtime_under_any_of_the_apps_keys_skips_the_runtime_step(self):
        # ClientState alone, as the app reads it: Clients is not needed.
        for key in RUNTIME_KEYS:
            with self.subTest(key=key):
                remove = fake_runtime(key)
                try:
                    self.install()
                finally:
                    remove()
                self.assertEqual(self.log()[1:], ["WebView2 Runtime 120.0.2210.91 found: nothing to install"])
                self.uninstall()
                self.assertFalse(os.path.exists(INSTDIR))

    @needs_offline
    def test_without_a_network_the_helper_reports_the_failure_and_setup_finishes_running_nothing(self):
        # Neither layout is a runtime the app would find, so the step runs: Clients alone (which
        # Microsoft's updater writes and the loader never reads), and what a removed runtime may
        # leave, its folder recorded in ClientState without the DLL.
        # A runtime older than the app needs is updated the same way.
        def clients_only():
            reg_set(CLIENTS_KEYS[1], "pv", "120.0.2210.91")
            return lambda: reg_delete(CLIENTS_KEYS[1])
        missing = "WebView2 Runtime not found: downloading Microsoft's installer for it"
        for name, lay_out, first in [
                ("Clients only", clients_only, missing),
                ("ClientState without its DLL", lambda: fake_runtime(RUNTIME_KEYS[1], dll=False), missing),
                ("older than the app needs", lambda: fake_runtime(RUNTIME_KEYS[1], version="99.0.1150.38"),
                 "WebView2 Runtime 99.0.1150.38 found, older than 100.0.1185.39: downloading Microsoft's installer "
                 "for a newer one")]:
            with self.subTest(name):
                remove = lay_out()
                try:
                    before = set(os.listdir(TEMP))
                    self.install()
                finally:
                    remove()
                self.assertEqual(read(os.path.join(INSTDIR, "pictavo-desktop.exe")), read(EXE))
                self.assertEqual(self.log()[1:], [
                    first,
                    "runtime-setup: the WebView2 Runtime could not be downloaded: the server's name could not be "
                    "resolved (is this computer offline?) (WinHTTP error 12007); nothing was run",
                    "WebView2 Runtime not installed (setup helper exit code 1)"])
                self.assertEqual([n for n in set(os.listdir(TEMP)) - before if n.startswith("pictavo-runtime-")], [])
                self.assertIsNotNone(reg_values(UNINSTALL_KEY))
                self.uninstall()


@needs_offline
class Language(unittest.TestCase):
    """Setup speaks the user's Windows UI language, which Wine takes from the locale it runs in."""

    def title_of_setup(self, locale):
        """The title setup's window has with this locale (None: the suite's own), setup then cancelled."""
        # Wine takes LANG only through glibc, which has no such locale here; LC_ALL it also reads itself.
        env = {**os.environ, "LANG": locale, "LC_ALL": locale} if locale else os.environ
        proc = subprocess.Popen(["unshare", "-n", WINE, INSTALLER], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        try:
            window = wait_for_window(NAME, settle=1)
            self.assertIsNotNone(window, f"no setup window among {visible_windows()}")
            title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True,
                                   check=True).stdout.strip()
            subprocess.run(["wmctrl", "-i", "-c", window], check=True)
            question = wait_for_window(NAME, besides=[window])  # "Are you sure you want to quit?"
            self.assertIsNotNone(question, f"setup asks nothing on closing: {visible_windows()}")
            subprocess.run(["xdotool", "windowactivate", "--sync", question], check=False)
            subprocess.run(["xdotool", "key", "Return"], check=True)  # Yes, the default
            self.assertEqual(proc.wait(30), 1)
        finally:
            if proc.poll() is None:
                proc.kill()
        return title

    def test_the_users_language_or_its_family_else_english(self):
        for locale, title in [(None, f"{NAME} Setup"),
                              ("de_DE.UTF-8", f"Installation von {NAME}"),
                              ("pt_PT.UTF-8", f"Instalação do {NAME}"),  # Brazilian: the same language
                              ("nl_NL.UTF-8", f"{NAME} Setup")]:  # none of ours
            with self.subTest(locale=locale):
                self.assertEqual(self.title_of_setup(locale), title)
                self.assertFalse(os.path.exists(INSTDIR))
                self.assertIsNone(reg_values(UNINSTALL_KEY))
                left = subprocess.run(["pgrep", "-f", os.path.basename(INSTALLER)], capture_output=True,
                                      text=True).stdout
                self.assertEqual(left, "")


@needs_offline
class HelperWithoutNetwork(unittest.TestCase):
    def run_helper(self, *args):
        log = tempfile.NamedTemporaryFile(suffix=".log", delete=False)
        log.close()
        self.addCleanup(os.unlink, log.name)
        return log.name, (HELPER, *args, "/log=" + windows_path(log.name))

    def test_silent_exit_code_and_log_line_only(self):
        log, command = self.run_helper("/silent")
        before = set(os.listdir(TEMP))
        code, out = wine(*command, network=False, timeout=60)
        self.assertEqual(code, 1, out)
        with open(log, encoding="utf-8") as f:
            self.assertIn("could not be downloaded", f.read())
        self.assertEqual([n for n in set(os.listdir(TEMP)) - before if n.startswith("pictavo-runtime-")], [])

    def test_interactive_tells_the_user_in_a_message_box(self):
        log, command = self.run_helper()
        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        proc = subprocess.Popen(["unshare", "-n", WINE, *command], stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        try:
            box = wait_for_window(f"^{NAME} Setup$")
            self.assertIsNotNone(box, "no message box")
            subprocess.run(["xdotool", "windowactivate", "--sync", box], check=False)
            # Real key events (XTEST): one sent to a window alone left Return held down in Wine, and
            # the next window raced through its pages.
            subprocess.run(["xdotool", "key", "Return"], check=True)
            self.assertEqual(proc.wait(30), 1)
        finally:
            if proc.poll() is None:
                proc.kill()


class BootstrapperWait(unittest.TestCase):
    """The runtime step's last stage, on a stand-in bootstrapper (bootstrapper_stand_in.cpp): Microsoft's
    cannot run here, and no program of ours passes the signature check that guards the real one."""

    BOUND = "3000"  # milliseconds; the real step waits 30 minutes

    def run_stage(self, play, *args):
        log = os.path.join(tempfile.mkdtemp(), "step.log")
        self.addCleanup(shutil.rmtree, os.path.dirname(log), True)
        return log, (STAND_IN, self.BOUND, *args, "/log=" + windows_path(log)), {"STAND_IN_BOOTSTRAPPER": play}

    def assert_no_stand_in_left(self):
        left = subprocess.run(["pgrep", "-f", "bootstrapper_stand_in"], capture_output=True, text=True).stdout
        self.assertEqual(left, "")

    def test_each_end_is_logged_with_its_exit_code(self):
        for play, code, line in [
                ("done", 0, "the WebView2 Runtime was installed"),
                ("fail", 3, "the WebView2 Runtime installer ended with code 0x80070643"),
                ("hang", 5, "the WebView2 Runtime installer did not finish within 3 seconds and was stopped")]:
            with self.subTest(play=play):
                log, command, env = self.run_stage(play, "/silent")
                result, out = wine(*command, env=env, timeout=60)
                self.assertEqual(result, code, out)
                self.assertEqual(read(log).decode(), "runtime-setup: " + line + "\r\n")
                self.assert_no_stand_in_left()

    def test_a_timeout_is_told_in_a_message_box(self):
        log, command, env = self.run_stage("hang")
        proc = subprocess.Popen([WINE, *command], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env={**os.environ, **env})
        try:
            box = wait_for_window(f"^{NAME} Setup$")
            self.assertIsNotNone(box, "no message box")
            subprocess.run(["wmctrl", "-i", "-c", box], check=True)
            self.assertEqual(proc.wait(30), 5)
        finally:
            if proc.poll() is None:
                proc.kill()
        self.assertIn("did not finish within 3 seconds", read(log).decode())
        self.assert_no_stand_in_left()


def openssl(*args, cwd, env=None):
    subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=cwd, env={**os.environ, **(env or {})})


def make_certificate(folder, name, subject, extensions, issuer=None):
    """name.key and name.crt in folder: a root when there is no issuer, else issued by it."""
    key, cert = name + ".key", name + ".crt"
    if issuer is None:
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "30",
                "-subj", subject, *(a for e in extensions for a in ("-addext", e)), cwd=folder)
    else:
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", name + ".csr", "-subj", subject,
                cwd=folder)
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write("\n".join(extensions) + "\n")
        openssl("x509", "-req", "-in", name + ".csr", "-CA", issuer + ".crt", "-CAkey", issuer + ".key",
                "-CAcreateserial", "-days", "30", "-extfile", name + ".ext", "-out", cert, cwd=folder)
    return os.path.join(folder, cert), os.path.join(folder, key)


class TimeStampServer(http.server.ThreadingHTTPServer):
    """An RFC 3161 time-stamp server on loopback (openssl ts), so that signing needs no network."""

    def __init__(self, config):
        self.config = config

        class Answer(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                with tempfile.NamedTemporaryFile() as query:
                    query.write(self.rfile.read(int(self.headers["Content-Length"])))
                    query.flush()
                    reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", query.name],
                                           capture_output=True).stdout
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Answer)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


@unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "openssl or osslsigncode missing")
class Signing(Installs):
    """make package's Authenticode signatures, with a root, a signer and a time-stamp authority made
    on the spot."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="pictavo-signing-")
        cls.root, _ = make_certificate(cls.folder, "root", "/CN=Pictavo Test Root",
                                       ["basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign"])
        cls.cert, cls.key = make_certificate(cls.folder, "signer", "/O=Pictavo/CN=Pictavo",
                                             ["extendedKeyUsage=codeSigning", "basicConstraints=CA:FALSE"], "root")
        tsa_cert, tsa_key = make_certificate(cls.folder, "tsa", "/CN=Pictavo Test Time Stamps",
                                             ["extendedKeyUsage=critical,timeStamping", "basicConstraints=CA:FALSE"],
                                             "root")
        config = os.path.join(cls.folder, "tsa.cnf")
        with open(config, "w") as f:
            f.write(f"[tsa]\ndefault_tsa = local\n[local]\nserial = {cls.folder}/tsa.serial\n"
                    f"signer_cert = {tsa_cert}\nsigner_key = {tsa_key}\nsigner_digest = sha256\n"
                    "default_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n")
        cls.time_stamps = TimeStampServer(config)

    @classmethod
    def tearDownClass(cls):
        cls.time_stamps.shutdown()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @staticmethod
    def signing_env(**settings):
        """The environment with exactly these signing settings."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("SIGN_")}
        return {**env, **settings}

    def make_installer(self, **settings):
        out = os.path.join(tempfile.mkdtemp(prefix="pictavo-installer-"), os.path.basename(INSTALLER))
        self.addCleanup(shutil.rmtree, os.path.dirname(out), True)
        made = subprocess.run([MAKE_INSTALLER, out], env=self.signing_env(**settings), capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        return out

    def assert_signed(self, path):
        checked = subprocess.run(["osslsigncode", "verify", "-CAfile", self.root, "-TSA-CAfile", self.root, "-in", path],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", checked.stdout)

    @needs_offline
    def test_a_signed_installer_installs_signed_programs(self):
        installer = self.make_installer(SIGN_CERT=self.cert, SIGN_KEY=self.key,
                                        SIGN_TIMESTAMP_URL=self.time_stamps.url)
        signed = os.path.join(os.path.dirname(installer), "signed")
        for path in (installer, os.path.join(signed, PROGRAM), os.path.join(signed, "runtime-setup.exe")):
            with self.subTest(file=os.path.basename(path)):
                self.assert_signed(path)
        self.with_runtime()
        self.install(installer=installer)
        self.assertEqual(read(os.path.join(INSTDIR, PROGRAM)), read(os.path.join(signed, PROGRAM)))
        for name in (PROGRAM, UNINSTALLER):
            with self.subTest(installed=name):
                self.assert_signed(os.path.join(INSTDIR, name))
        self.uninstall()
        self.assertFalse(os.path.exists(INSTDIR))

    def test_without_a_certificate_the_installer_is_the_builds_and_unsigned(self):
        installer = self.make_installer()
        self.assertEqual(read(installer), read(INSTALLER))
        self.assertEqual(os.listdir(os.path.dirname(installer)), [os.path.basename(installer)])
        security = pefile.PE(installer, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[
            pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
        self.assertEqual((security.VirtualAddress, security.Size), (0, 0))

    def test_a_pkcs12_file_with_a_password_read_from_the_environment(self):
        bundle = os.path.join(self.folder, "signer.p12")
        password = "correct horse battery staple"
        openssl("pkcs12", "-export", "-in", self.cert, "-inkey", self.key, "-out", bundle, "-passout", "env:PASS",
                cwd=self.folder, env={"PASS": password})
        program = os.path.join(self.folder, "helper.exe")
        shutil.copy(HELPER, program)
        env = self.signing_env(SIGN_PKCS12=bundle, SIGN_PASSWORD=password, SIGN_TIMESTAMP_URL=self.time_stamps.url)
        signed = subprocess.run([SIGN, program], env=env, capture_output=True, text=True)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        self.assert_signed(program)
        wrong = subprocess.run([SIGN, program], env={**env, "SIGN_PASSWORD": "wrong"}, capture_output=True, text=True)
        self.assertNotEqual(wrong.returncode, 0)
        self.assertNotIn(password, signed.stdout + signed.stderr + wrong.stdout + wrong.stderr)

    def test_incomplete_settings_stop_the_build_before_anything_is_made(self):
        missing = os.path.join(self.folder, "missing.pem")
        for settings in ({"SIGN_CERT": self.cert}, {"SIGN_KEY": self.key}, {"SIGN_PASSWORD": "x"},
                         {"SIGN_TIMESTAMP_URL": self.time_stamps.url}, {"SIGN_CERT": missing, "SIGN_KEY": self.key},
                         {"SIGN_PKCS12": self.cert, "SIGN_CERT": self.cert, "SIGN_KEY": self.key}):
            with self.subTest(settings=sorted(settings)):
                out = os.path.join(tempfile.mkdtemp(), "setup-test.exe")
                self.addCleanup(shutil.rmtree, os.path.dirname(out), True)
                made = subprocess.run([MAKE_INSTALLER, out], env=self.signing_env(**settings), capture_output=True,
                                      text=True)
                self.assertNotEqual(made.returncode, 0)
                self.assertIn("sign.sh: ", made.stderr)
                self.assertEqual(os.listdir(os.path.dirname(out)), [])
        # make refuses a password on its command line, which every user can read.
        made = subprocess.run(["make", "-n", "-C", os.path.join(HERE, "..", ".."), "package", "SIGN_PASSWORD=x"],
                              capture_output=True, text=True)
        self.assertNotEqual(made.returncode, 0)
        self.assertIn("SIGN_PASSWORD on make's command line", made.stderr)


class SignatureCheck(unittest.TestCase):
    """The helper's check on local files: everything but a file Microsoft signed is refused, and
    /verify runs nothing. Wine's WinVerifyTrust accepts a signature from a root nobody trusts and
    checks no revocation, so under Wine the name and root checks after it are what refuse the
    self-made signers; on Windows it refuses them first."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="pictavo-signatures-")
        cls.files = {}
        put = lambda name, data: cls.files.__setitem__(name, cls.write(name, data))  # noqa: E731
        put("text.txt", b"just text\n")
        put("header-only.exe", b"MZ" + bytes(62))
        put("empty.exe", b"")
        put("unsigned.exe", read(EXE))
        cls.signed = shutil.which("osslsigncode") and shutil.which("openssl")
        if cls.signed:
            for name, subject in (("evil.exe", "/O=Evil Corp/CN=Evil Corp"),
                                  ("half.exe", "/O=Evil Corp/CN=Microsoft Corporation"),
                                  ("lookalike.exe", "/C=US/ST=Washington/L=Redmond/O=Microsoft Corporation"
                                                    "/CN=Microsoft Corporation")):
                cls.files[name] = cls.sign(name, subject)
            tampered = bytearray(read(cls.files["lookalike.exe"]))
            tampered[0x2000] ^= 0xFF
            put("tampered.exe", bytes(tampered))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def write(cls, name, data):
        path = os.path.join(cls.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    @classmethod
    def sign(cls, name, subject):
        key, cert = (os.path.join(cls.folder, name + ext) for ext in (".key", ".crt"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "30", "-subj", subject, "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, capture_output=True)
        out = os.path.join(cls.folder, name)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", EXE, "-out", out],
                       check=True, capture_output=True)
        return out

    def verify(self, path):
        log = os.path.join(self.folder, "verify.log")
        if os.path.exists(log):
            os.unlink(log)
        code, out = wine(HELPER, "/verify", windows_path(path), "/log=" + windows_path(log))
        with open(log, encoding="utf-8") as f:
            return code, f.read().strip(), out

    def test_refused(self):
        cases = [
            ("text.txt", ["the file is not a program whose signature Windows can check (0x800B0003)"]),
            ("empty.exe", ["the file is not a program whose signature Windows can check (0x800B0003)"]),
            ("header-only.exe", ["the file is not a program whose signature Windows can check (0x800B0003)",
                                 "the file is not signed (0x800B0100)"]),
            ("unsigned.exe", ["the file is not signed (0x800B0100)"]),
            ("missing.exe", ["it cannot be opened"]),
        ]
        if self.signed:
            untrusted = "the signature does not lead to a trusted root certificate"
            cases += [
                ("evil.exe", ['the file is signed by "Evil Corp" (organization "Evil Corp"), not by Microsoft', untrusted]),
                ("half.exe", ['the file is signed by "Microsoft Corporation" (organization "Evil Corp")', untrusted]),
                ("lookalike.exe", ["the signing certificate does not lead to a Microsoft root certificate", untrusted]),
                ("tampered.exe", ["the file was changed after it was signed (0x80096010)"]),
            ]
        for name, reasons in cases:
            with self.subTest(file=name):
                path = self.files.get(name, os.path.join(self.folder, name))
                code, line, out = self.verify(path)
                self.assertEqual(code, 2, out)
                prefix = f"runtime-setup: {windows_path(path)}: refused: "
                self.assertTrue(line.startswith(prefix), line)
                self.assertTrue(any(line[len(prefix):].startswith(r) for r in reasons), line)
        if not self.signed:
            self.skipTest("openssl or osslsigncode missing: the signed cases did not run")


if __name__ == "__main__":
    unittest.main()
