"""Finding the WebView2 runtime, ours against Microsoft's: on each machine layout of the table, in a
Wine prefix of its own, Microsoft's WebView2Loader.dll (every pinned SDK version) loads a runtime
copy, and the host's discovery (find_runtime, the code the app runs) must name the same copy as the
newest loader, or find none exactly when it finds none. The runtime copies are the stand-in (built
from Microsoft's header), installed in several folders; the probe, webview2_discover.exe, runs each
in a process of its own. Wine reports every process as elevated, so the table is an elevated
process's; it runs a second time in processes started with the linked token, which Wine makes
"not elevated" by TokenElevation but leaves at High integrity, as the newest loader judges it."""
import json
import ntpath
import os
import shutil
import subprocess
import tempfile
import unittest

from runtime_registration import CHANNELS, DLL_PATH, STANDIN_DLL, VERSION, WINE, import_reg, reg_text, windows_path, wine

SDK = os.environ["PICTAVO_WEBVIEW2_SDK"]
PROBE = os.environ["PICTAVO_DISCOVER"]
with open(os.path.join(SDK, "versions")) as f:
    LOADERS = f.read().split()  # newest first
NEWEST, OLDER = LOADERS[0], LOADERS[1:]
MODEL_ID = "app.pictavo.desktop"
DEFAULT_DATA_FOLDER = "app.pictavo.desktop"  # what the probe's find_runtime is given as the identifier
EXE_NAME = os.path.basename(PROBE)
OLD = "95.0.1020.30"  # taken by the loaders (86 and later), refused by the app (100.0.1185.39 and later)

HKCU = r"HKEY_CURRENT_USER\Software"
HKLM = r"HKEY_LOCAL_MACHINE\Software"
HKLM32 = r"HKEY_LOCAL_MACHINE\Software\Wow6432Node"
POLICIES = r"\Policies\Microsoft\Edge\WebView2"
CLEAN = [HKCU + r"\Microsoft\EdgeUpdate", HKLM + r"\Microsoft\EdgeUpdate", HKLM32 + r"\Microsoft\EdgeUpdate",
         HKCU + POLICIES, HKLM + POLICIES]


def client_state(root, channel, folder):
    return f'[{root}\\Microsoft\\EdgeUpdate\\ClientState\\{CHANNELS[channel]}]\n"EBWebView"="{reg_text(folder)}"\n\n'


def clients(root, channel, location, version=VERSION):
    return (f'[{root}\\Microsoft\\EdgeUpdate\\Clients\\{CHANNELS[channel]}]\n"pv"="{version}"\n'
            f'"location"="{reg_text(location)}"\n\n')


def policy(root, name, value, key="*", dword=False):
    shown = f"dword:{value:08x}" if dword else f'"{value}"'
    return f'[{root}{POLICIES}\\{name}]\n"{key}"={shown}\n\n'


class Layout:
    """Runtime copies in a work folder, by name: (name, version, architecture of its DLL or None)."""

    def __init__(self, work):
        self.work = work

    def copy(self, name, version=VERSION, arch="x64"):
        folder = os.path.join(self.work, name, version)
        os.makedirs(os.path.join(folder, "EBWebView", "x64"), exist_ok=True)
        if arch:
            os.makedirs(os.path.join(folder, "EBWebView", arch), exist_ok=True)
            shutil.copyfile(STANDIN_DLL, os.path.join(folder, "EBWebView", arch, DLL_PATH[-1]))
        return folder

    def path(self, name, version=VERSION):
        return os.path.join(self.work, name, version)


# Each case: name; what it lays out (Layout -> (registry, environment)); the copy the newest loader
# loads (its folder name, None for none); where an older loader differs, what that one loads; and
# where the app knowingly does otherwise, the words of the fatal stop it makes instead (it names
# the cause rather than offering a download that would not help).
def cases(layout):
    L = layout
    def runtime(name, version=VERSION, arch="x64"):
        return L.copy(name, version, arch)
    table = []

    def case(name, expected, setup, older=None, refused=None):
        table.append((name, expected, setup, older, refused))

    case("user ClientState", "user", lambda: (client_state(HKCU, "stable", runtime("user")), {}))
    case("machine ClientState, 32-bit view", "machine",
         lambda: (client_state(HKLM32, "stable", runtime("machine")), {}))
    case("machine ClientState, 64-bit view only", None,
         lambda: (client_state(HKLM, "stable", runtime("machine64")), {}))
    case("machine before user", "machine",
         lambda: (client_state(HKLM32, "stable", runtime("machine")) + client_state(HKCU, "stable", runtime("user")), {}))
    case("Clients only", None, lambda: (clients(HKCU, "stable", os.path.dirname(runtime("clients"))), {}))
    case("Beta only", "beta", lambda: (client_state(HKCU, "beta", runtime("beta")), {}))
    case("Canary only", "canary", lambda: (client_state(HKCU, "canary", runtime("canary")), {}))
    both = lambda extra="", env=None: (client_state(HKCU, "stable", runtime("stable")) +  # noqa: E731
                                       client_state(HKCU, "canary", runtime("canary")) + extra, env or {})
    case("Stable before Canary", "stable", lambda: both())
    case("channel preference variable", "stable", lambda: both(env={"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1"}),
         older="canary")
    case("channel preference policy", "canary",
         lambda: both(policy(HKLM, "ReleaseChannelPreference", 1, dword=True)))
    case("channel search kind variable", "stable", lambda: both(env={"WEBVIEW2_CHANNEL_SEARCH_KIND": "1"}),
         older="canary")
    case("channel search kind policy", "canary", lambda: both(policy(HKLM, "ChannelSearchKind", 1, dword=True)))
    case("release channels variable", "stable", lambda: both(env={"WEBVIEW2_RELEASE_CHANNELS": "3"}),
         older="canary")
    case("release channels policy", "canary", lambda: both(policy(HKLM, "ReleaseChannels", "3")))
    case("release channels policy naming none installed", None, lambda: both(policy(HKLM, "ReleaseChannels", "1,2")))
    case("release channels policy that is no list", "stable", lambda: both(policy(HKLM, "ReleaseChannels", "canary")))
    # Microsoft: the loader "treats any invalid entry as Stable channel": with Canary alone, nothing.
    canary_only = lambda extra: (client_state(HKCU, "canary", runtime("canary")) + extra, {})  # noqa: E731
    case("release channels naming no channel, Canary alone", None,
         lambda: canary_only(policy(HKLM, "ReleaseChannels", "beta")))
    case("release channels with a number of no channel, Canary alone", None,
         lambda: canary_only(policy(HKLM, "ReleaseChannels", "9")))
    case("release channels with an invalid entry beside Canary's", "canary",
         lambda: canary_only(policy(HKLM, "ReleaseChannels", "beta,3")))
    case("release channels as a DWORD", "stable", lambda: both(policy(HKLM, "ReleaseChannels", 3, dword=True)))
    # The runtime reads these itself: no loader hands them over.
    case("additional arguments policy", "stable",
         lambda: both(policy(HKLM, "AdditionalBrowserArguments", "--enable-logging", key=EXE_NAME)))
    case("stale ClientState before a good one", "canary",
         lambda: (client_state(HKCU, "stable", L.path("gone")) + client_state(HKCU, "canary", runtime("canary")), {}))
    case("a folder without its DLL", "canary",
         lambda: (client_state(HKCU, "stable", runtime("empty", arch=None)) +
                  client_state(HKCU, "canary", runtime("canary")), {}))
    case("x86-only runtime", None, lambda: (client_state(HKCU, "stable", runtime("x86", arch="x86")), {}))
    case("old runtime", "old", lambda: (client_state(HKCU, "stable", runtime("old", OLD)), {}),
         refused="this app needs 100.0.1185.39 or newer")
    case("Edge Application folder", None,
         lambda: (client_state(HKCU, "stable", runtime(ntpath.join("Edge", "Application"))), {}))
    # Microsoft's newest loader reads no WEBVIEW2_* variable in an elevated process (as every
    # process under Wine is); the older one does.
    case("browser folder variable", "stable",
         lambda: both(env={"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(runtime("fixed"))}), older="fixed")
    case("browser folder policy", "fixed",
         lambda: both(policy(HKLM, "BrowserExecutableFolder", reg_text(runtime("fixed")), key=EXE_NAME)))
    data = L.work + "/data"
    case("data folder policy for every app", "stable",
         lambda: both(policy(HKLM, "UserDataFolder", reg_text(data), key="*")))
    case("data folder policy for this program", "stable",
         lambda: both(policy(HKLM, "UserDataFolder", reg_text(data), key=EXE_NAME)))
    case("relative data folder policy", "stable",
         lambda: both(policy(HKLM, "UserDataFolder", "profile", key=EXE_NAME)))
    # Nor the user's policies (HKCU), which the older one reads.
    case("browser folder policy of the user", "stable",
         lambda: both(policy(HKCU, "BrowserExecutableFolder", reg_text(runtime("fixed")), key=EXE_NAME)),
         older="fixed")
    case("channel search kind policy of the user", "stable",
         lambda: both(policy(HKCU, "ChannelSearchKind", 1, dword=True)), older="canary")
    # A fixed-version folder the loaders cannot use: they load nothing, not an installed channel.
    case("browser folder policy naming an Edge Application folder", None,
         lambda: both(policy(HKLM, "BrowserExecutableFolder", reg_text(runtime(ntpath.join("Edge", "Application"))))),
         refused="is a Microsoft Edge browser's")
    case("browser folder policy naming a folder without the DLL", None,
         lambda: both(policy(HKLM, "BrowserExecutableFolder", reg_text(runtime("nodll", arch=None)))),
         refused="holds no EBWebView")
    case("browser folder policy for every app", "fixed",
         lambda: both(policy(HKLM, "BrowserExecutableFolder", reg_text(runtime("fixed")))))
    case("nothing", None, lambda: ("", {}))
    return table


def probe(args, env, work):
    """What the probe says; for a loader, with the data folder it handed the runtime (the stand-in
    records it), under "data_folder"."""
    record = os.path.join(work, "record.jsonl")
    if os.path.exists(record):
        os.remove(record)
    status, out = wine(PROBE, *args, env=dict(env, NORVA_STANDIN_RECORD=windows_path(record)))
    lines = [line for line in out.splitlines() if line.startswith("{")]
    if status != 0 or not lines:
        raise AssertionError(f"the probe failed ({status}): {out}")
    said = json.loads(lines[-1])
    if said["who"] == "loader" and os.path.exists(record):
        with open(record, encoding="utf-8") as f:
            created = [json.loads(line) for line in f if line.strip()]
        environment = next((e for e in created if e["event"] == "environment"), {})
        said["data_folder"] = environment.get("user_data_folder")
        # The creation export's first two arguments as the loader passes them.
        said["first_argument"] = environment.get("custom_loader")
        said["runtime_type"] = environment.get("runtime_type")
        said["arguments"] = environment.get("arguments")
    return said


def folder_name(work, module):
    """The name of the copy a DLL path is in: its folder under the work folder."""
    if module is None:
        return None
    unix = module[2:].replace("\\", "/") if module[:2].upper() == "Z:" else module
    rel = os.path.relpath(unix, work).split("/")
    return "/".join(rel[:-4])  # name[/more]/<version>/EBWebView/x64/EmbeddedBrowserWebView.dll


class Discovery(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="pictavo-discovery-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.records = tempfile.mkdtemp(prefix="pictavo-discovery-records-")
        self.addCleanup(shutil.rmtree, self.records, ignore_errors=True)
        self.clean()

    def clean(self):
        script = os.path.join(self.work, "clean.cmd")
        with open(script, "w") as f:
            f.write("@echo off\r\n" + "".join(f'reg delete "{k}" /f >nul 2>nul\r\n' for k in CLEAN))
        wine("cmd", "/c", "Z:" + script.replace("/", "\\"))

    def test_layouts(self):
        self.check_layouts([])

    def test_layouts_with_the_linked_token(self):
        """Where TokenElevation and the integrity level part, the newest loader goes by the level:
        every layout as in the elevated process. (The older loader reads TokenElevation.)"""
        self.check_layouts(["linked"])

    def check_layouts(self, how):
        for name, expected, setup, older, refused in cases(Layout(self.work)):
            with self.subTest(name):
                self.clean()
                shutil.rmtree(self.work, ignore_errors=True)
                os.makedirs(self.work)
                registry, variables = setup()
                if registry:
                    import_reg(registry)
                env = dict(os.environ, **variables)
                found = {}
                for version in LOADERS:
                    loader = "Z:" + os.path.join(SDK, version, "x64", "WebView2Loader.dll").replace("/", "\\")
                    found[version] = probe([*how, "loader", loader, MODEL_ID], env, self.records)
                ours = probe([*how, "ours", "-", MODEL_ID], env, self.records)
                self.assertEqual(ours["token"], {"elevated": not how, "integrity": 0x3000}, "the process's token")
                newest = folder_name(self.work, found[NEWEST]["module"])
                seen = {v: folder_name(self.work, r["module"]) for v, r in found.items()}
                print(f"{name}: loaders {seen} {[r.get('data_folder') for r in found.values()]}, "
                      f"ours {folder_name(self.work, ours['module'])} {ours.get('data_folder')} "
                      f"{ours.get('why', '')}", flush=True)
                self.assertEqual(newest, expected, f"Microsoft's {NEWEST} loader: {found[NEWEST]}")
                for version in OLDER if not how else ():  # the older one reads TokenElevation
                    self.assertEqual(seen[version], expected if older is None else older, f"loader {version}")
                if refused:
                    self.assertIsNone(ours["module"])
                    self.assertFalse(ours["missing"], ours)
                    self.assertIn(refused, ours["why"])
                    continue
                self.assertEqual(folder_name(self.work, ours["module"]), newest, ours)
                if newest is None:
                    self.assertTrue(ours["missing"], ours)  # the missing-runtime dialog, not a fatal stop
                    continue
                # The export is called as Microsoft's loader calls it: the host passes true first,
                # and no browser arguments (the app passes none).
                self.assertIs(found[NEWEST]["first_argument"], True, found[NEWEST])
                self.assertIsNone(found[NEWEST]["arguments"], found[NEWEST])
                self.assertEqual(ours["runtime_type"], found[NEWEST]["runtime_type"], ours)
                # The data folder the loader hands the runtime, else the app's own default.
                theirs = found[NEWEST].get("data_folder")
                if theirs is None:
                    self.assertTrue(ours["data_folder"].endswith("\\" + DEFAULT_DATA_FOLDER), ours)
                else:
                    self.assertEqual(ntpath.normcase(ours["data_folder"]), ntpath.normcase(theirs), ours)


if __name__ == "__main__":
    unittest.main()
