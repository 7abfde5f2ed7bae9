"""Runs the real app in the test session's X server and looks at it the way a user would:
through the window manager and the X server, and through what the site's pages report."""
import html
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "site"))
from server import Site  # noqa: E402

BIN_DIR = os.environ.get("PICTAVO_BIN_DIR", os.path.join(HERE, "..", "..", "build", "bin"))
TEST_APP = os.path.join(BIN_DIR, "pictavo-desktop-testsite")
# The demo build and its origin (from the build, where it is compiled in).
DEMO_APP = os.path.join(BIN_DIR, "pictavo-desktop-demo")
DEMO_ORIGIN = os.environ.get("PICTAVO_DEMO_ORIGIN", "")
TITLE = "Pictavo — 550+ Image Tools"

# The texts a refused page call gets; the C++ unit tests pin the same texts.
ACL = "Command {} not allowed by ACL"
SCOPE = ("Scoped command argument at position 0 was found, but failed regex validation "
         "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+")
TOO_LONG = "the address is longer than 32767 bytes"


BUS_CONFIG = """<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A private session bus that starts no services of its own (accessibility, portals): only
    what the test starts is on it."""

    def __init__(self, folder):
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG)
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                                      "--print-address=1"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.proc.stdout.readline().strip()

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


def x(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def wait_for(predicate, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class App:
    """One run of an app executable (the test build unless told) with its own data folder."""

    def __init__(self, data_home, args=(), env=None, program=TEST_APP):
        config_home = os.path.join(data_home, "config")
        # Every run ends at the first GLib CRITICAL: a misuse of GTK or the engine fails its test.
        environment = dict(os.environ, XDG_DATA_HOME=data_home, XDG_CONFIG_HOME=config_home,
                           XDG_CACHE_HOME=os.path.join(data_home, "cache-home"), NO_AT_BRIDGE="1",
                           G_DEBUG="fatal-criticals")
        environment.update(env or {})
        environment = {k: v for k, v in environment.items() if v is not None}  # None: left out
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([program, *args], env=environment, stderr=self.stderr)

    def windows(self):
        out = x("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False)
        return [w for w in out.split()]

    def main_window(self, timeout=20.0):
        return wait_for(lambda: next((w for w in self.windows() if window_title(w) == TITLE), None),
                        timeout, "the main window")

    def close(self, wid):
        x("wmctrl", "-i", "-c", wid)  # what the close button does: a WM_DELETE_WINDOW request

    def wait(self, timeout=20.0):
        return self.proc.wait(timeout)

    def error_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self.stderr.close()


def click_page(wid, px=300, py=300):
    """Raises the window over any pop-up and clicks in its page, as the user would: the user's
    activation that a page needs to open a pop-up."""
    x("xdotool", "windowactivate", "--sync", wid, check=False)
    x("xdotool", "mousemove", "--window", wid, str(px), str(py), "click", "1")


def web_processes(root):
    """The engine's web processes under process `root`."""
    parent = {}
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parent[int(name)] = (int(stat[stat.rfind(")") + 2:].split()[1]), stat[stat.find("(") + 1:stat.rfind(")")])

    def under(pid):
        while pid in parent and pid != root:
            pid = parent[pid][0]
        return pid == root

    return [p for p, (_, comm) in parent.items() if comm.startswith("WebKitWebProc") and under(p)]


def window_title(wid):
    return subprocess.run(["xdotool", "getwindowname", wid], capture_output=True).stdout.decode("utf-8").rstrip("\n")


def cardinals(wid, prop):
    where = ["-root"] if wid == "root" else ["-id", wid]
    out = x("xprop", *where, prop, check=False)
    return [int(v) for v in re.findall(r"-?\d+", out.split("=", 1)[1])] if "=" in out else []


def wm_state(wid):
    return x("xprop", "-id", wid, "_NET_WM_STATE", check=False)


def client_geometry(wid):
    out = x("xwininfo", "-id", wid)
    get = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))
    return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")


def work_area():
    return cardinals("root", "_NET_WORKAREA")[:4]


WEB_MAIL_PHONE = tuple(f"x-scheme-handler/{s}" for s in ("http", "https", "mailto", "tel"))


def install_recording_handler(data_home, types=WEB_MAIL_PHONE):
    """Registers, for this data folder only, a default handler for web, mail and phone addresses
    (or the given MIME types) that writes each address it is asked to open to a file. Returns
    that file's path. Called again, it replaces the list of types."""
    log = os.path.join(data_home, "opened.log")
    open(log, "a").close()
    script = os.path.join(data_home, "record-open.sh")
    with open(script, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n')
    os.chmod(script, 0o755)
    apps = os.path.join(data_home, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "record-open.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record open\nNoDisplay=true\n"
                f"Exec={script} %u\nMimeType=" + "".join(f"{t};" for t in types) + "\n")
    config = os.path.join(data_home, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"{t}=record-open.desktop\n" for t in types))
    return log


def install_download_folder(data_home):
    """Points the desktop's Downloads folder, for this data folder's config only, at a folder of
    its own, so that no test saves into the user's. Returns its path."""
    downloads = os.path.join(data_home, "Downloads")
    os.makedirs(downloads, exist_ok=True)
    config = os.path.join(data_home, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
    return downloads


def opened(log):
    with open(log) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def chromium_page(path, port, host="pictavo.test"):
    """Loads a page of the test site in headless Chromium, with `host` mapped to the site on
    loopback, and returns the JSON the page wrote into its <pre id="out">."""
    site = Site(port).start()
    try:
        with tempfile.TemporaryDirectory() as profile:
            out = subprocess.run(
                ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", f"--host-resolver-rules=MAP {host} 127.0.0.1",
                 # Virtual time runs the page's pending tasks (unhandled rejections) before the dump.
                 "--virtual-time-budget=10000",
                 "--dump-dom", f"http://{host}:{port}{path}"],
                capture_output=True, text=True, timeout=120).stdout
    finally:
        site.stop()
    found = re.search(r'<pre id="out">(.*?)</pre>', out, re.S)
    if not found or not found.group(1):
        raise AssertionError(f"the page wrote no results: {out[:2000]}")
    return json.loads(html.unescape(found.group(1)))


class AppTestCase(unittest.TestCase):
    """Starts the test site before each test; apps started with start_app() are killed after it."""

    home = "index.html"
    program = TEST_APP  # and the site on its product site's port
    port = 47180

    def setUp(self):
        self.site = Site(self.port).start()
        self.site.home = self.home
        self.data = tempfile.TemporaryDirectory()
        self.opened_log = install_recording_handler(self.data.name)  # no test ever starts a real browser
        self.downloads = install_download_folder(self.data.name)  # nor saves into the user's Downloads
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.kill()
        self.site.stop()
        self.data.cleanup()

    def start_app(self, **kw):
        app = App(self.data.name, program=self.program, **kw)
        self.apps.append(app)
        return app
