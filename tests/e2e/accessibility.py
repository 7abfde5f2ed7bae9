"""The desktop's accessibility bus for tests, and our widgets read from it as a screen reader reads
them. pyatspi connects when it is imported: connect() imports it once the bus is up."""
import os
import re
import signal
import subprocess
import tempfile

from harness import AppTestCase, SessionBus, wait_for, x

pyatspi = None
BUS = None  # the suite's own, from setUpModule
_FOLDER = None


class AccessibilityBus:
    """A private session bus with the accessibility bus on it, as a desktop session starts them."""

    def __init__(self, folder):
        self.bus = SessionBus(folder)
        self.address = self.bus.address
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        # In a group of its own: it starts the accessibility bus's daemon and registry, which go with it.
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        ask = ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
               "--method", "org.a11y.Bus.GetAddress"]
        wait_for(lambda: subprocess.run(ask, env=env, capture_output=True).returncode == 0, what="the accessibility bus")

    def stop(self):
        try:
            os.killpg(self.launcher.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.launcher.wait()
        self.bus.stop()


def connect(bus):
    """pyatspi, on `bus`'s accessibility bus; for the rest of this process."""
    global pyatspi
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    import pyatspi as module
    pyatspi = module
    return module


def setUpModule():
    """One private accessibility bus for a suite: its modules import this and tearDownModule."""
    global BUS, _FOLDER
    _FOLDER = tempfile.TemporaryDirectory()
    BUS = AccessibilityBus(_FOLDER.name)
    connect(BUS)


def tearDownModule():
    BUS.stop()
    _FOLDER.cleanup()


def press(*keys):
    """Keys as a person types them, through XTEST."""
    x("xdotool", "key", "--delay", "120", *keys)


def nodes(root):
    """Every accessible below `root` that is showing, the page's own content left out."""
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            role, showing = node.getRole(), node.getState().contains(pyatspi.STATE_SHOWING)
            children = list(node) if role != pyatspi.ROLE_DOCUMENT_WEB else []
        except Exception:  # gone meanwhile
            continue
        if showing or node is root:
            yield node
            stack.extend(c for c in children if c is not None)


def fill(text, *values):
    """A translated printf text with its %s or %1$s filled in."""
    order = iter(range(len(values)))
    return re.sub(r"%(?:(\d)\$)?s", lambda m: values[int(m.group(1)) - 1 if m.group(1) else next(order)], text)


def node_name(node):
    try:
        return node.name
    except Exception:
        return None


def app_of(pid):
    """The application on the bus that process `pid` is, or None while it is not there."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # gone meanwhile
            continue
    return None


def find(root, role, name=None, starts=None):
    """The showing accessible below `root` with that role (and name, or name beginning), once
    there is one."""
    def match():
        for node in nodes(root):
            if node.getRole() != role:
                continue
            text = node_name(node) or ""
            if (name is None or text == name) and (starts is None or text.startswith(starts)):
                return node
        return None
    return wait_for(match, what=f"a {role} named {name or starts!r}")


class AppOnTheBus(AppTestCase):
    """The app on the suite's accessibility bus: its main window active, its page loaded, and the
    app's accessible root in `root`."""

    def setUp(self):
        super().setUp()
        self.app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": BUS.address, "NO_AT_BRIDGE": None})
        self.window = self.app.main_window()
        x("xdotool", "windowactivate", "--sync", self.window, check=False)
        self.site.wait_report("loaded")
        self.root = wait_for(lambda: app_of(self.app.proc.pid), what="the app on the accessibility bus")
