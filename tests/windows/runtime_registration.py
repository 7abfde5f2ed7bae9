"""The tests' stand-in runtime installed and registered in the Wine prefix the way WebView2's
installers do it: the files in <location>\\<version>\\EBWebView\\x64, that folder in the channel's
EdgeUpdate ClientState value EBWebView (what Microsoft's loader reads, in the 32-bit registry
view), and the updater's Clients pv and location beside it. Also the few Wine helpers the
Windows suites share."""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE = os.path.join(HERE, "..", "..", "scripts", "wine.sh")
STANDIN_DLL = os.environ["PICTAVO_STANDIN_DLL"]
VERSION = os.environ["PICTAVO_STANDIN_VERSION"]  # the stand-in's version resource says the same
DLL_PATH = ("EBWebView", "x64", "EmbeddedBrowserWebView.dll")
CHANNELS = {
    "stable": "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    "beta": "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    "dev": "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    "canary": "{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
}
# Where the 32-bit view keeps Software: HKLM's is WOW6432Node, HKCU's is shared by both views.
SOFTWARE_32 = {"user": r"HKEY_CURRENT_USER\Software", "machine": r"HKEY_LOCAL_MACHINE\Software\Wow6432Node"}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def reg_text(path):
    """A path as a .reg file's string value spells it."""
    return windows_path(path).replace("\\", "\\\\")


def wine(*args, env=None):
    """Runs a Wine program to the end; its output goes through files, never pipes, which the
    prefix's services would inherit and hold open."""
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([WINE, *args], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              env=env, timeout=120)
        out.seek(0)
        return done.returncode, out.read().decode(errors="replace")


def write_reg(path, body):
    with open(path, "w", encoding="utf-16") as f:
        f.write("Windows Registry Editor Version 5.00\r\n\r\n" + body.replace("\n", "\r\n"))


def import_reg(body):
    """Imports .reg `body` into the prefix; returns what deletes the keys it names."""
    keys = [line[1:-1] for line in body.splitlines() if line.startswith("[")]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "import.reg")
        write_reg(path, body)
        status, out = wine("regedit", "/S", windows_path(path))
    if status != 0:
        raise RuntimeError(f"cannot import into the registry: {out}")

    def remove():
        for key in keys:
            wine("reg", "delete", key, "/f")
    return remove


def register(location, version=VERSION, channel="stable", hive="user", clients=True):
    """Registers the runtime at `location` (a Unix path) as an install of `channel` for the user or
    the machine; without `clients`, only what the loader reads. Returns what removes it."""
    root = SOFTWARE_32[hive] + r"\Microsoft\EdgeUpdate"
    body = f'[{root}\\ClientState\\{CHANNELS[channel]}]\n"EBWebView"="{reg_text(os.path.join(location, version))}"\n\n'
    if clients:
        body += f'[{root}\\Clients\\{CHANNELS[channel]}]\n"pv"="{version}"\n"location"="{reg_text(location)}"\n\n'
    return import_reg(body)


def install(location, version=VERSION, dll_bytes=None):
    """The runtime's files at `location`: the stand-in, or a DLL file with `dll_bytes`."""
    folder = os.path.join(location, version, *DLL_PATH[:-1])
    shutil.rmtree(location, ignore_errors=True)
    os.makedirs(folder)
    target = os.path.join(folder, DLL_PATH[-1])
    if dll_bytes is None:
        shutil.copyfile(STANDIN_DLL, target)
    else:
        with open(target, "wb") as f:
            f.write(dll_bytes)
