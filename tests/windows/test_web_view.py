"""The web view's hosting under Wine, against a stand-in for the WebView2 runtime (Wine has none):
a test DLL, registered the way the runtime's installer registers it, that records what the host
asks of it and plays page messages and resource requests back at it (tests/windows/standin/).
Addresses the app opens go to a recording default handler registered in the prefix, so the real
launcher runs and nothing leaves the machine."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from harness import ACL, SCOPE  # noqa: E402  (the refusal texts, stated once)
from test_exe import TITLE, the_error_dialog, windows_named  # noqa: E402

from runtime_registration import VERSION as STANDIN_VERSION  # noqa: E402
from runtime_registration import (CHANNELS, DLL_PATH, WINE, import_reg, install, reg_text, register,  # noqa: E402
                                  windows_path, wine, write_reg)

BIN_DIR = os.environ["PICTAVO_WIN_BIN_DIR"]
BUILD_DIR = os.environ["PICTAVO_WIN_BUILD_DIR"]
EXE = os.path.join(BIN_DIR, "pictavo-desktop.exe")
RECORD_LAUNCH = os.environ["PICTAVO_RECORD_LAUNCH"]

# Wine 8's ShellExecuteEx reads URL handlers from HKLM\Software\Classes only (HKCU's are ignored).
HANDLER_SCHEMES = ("https", "http", "mailto")

SITE = "https://pictavo.app/"
SITE_PAGE = "https://pictavo.app/tools"
LOCAL_PAGE = "http://norva.localhost/index.html"
APP_TIMEOUT = 120
FATAL_STOP = 9  # fail-fast under Wine: the low byte of STATUS_STACK_BUFFER_OVERRUN
OLDEST_RUNTIME = "100.0.1185.39"  # the oldest runtime the app starts


def setUpModule():
    """The recording handler for web and mail addresses, the previous handlers saved for the
    end; and the prefix's local application-data folder, as the app will see it."""
    global WORK, LOCAL_APP_DATA
    # An earlier test may have pressed Return on a dialog that was gone before the key's release:
    # the X server then holds it down, and its repeats would answer this module's dialogs.
    subprocess.run(["xdotool", "keyup", "Return"], capture_output=True)
    work = WORK = tempfile.mkdtemp(prefix="pictavo-web-view-")
    unittest.addModuleCleanup(shutil.rmtree, work, ignore_errors=True)
    handler = '@="\\"' + reg_text(RECORD_LAUNCH) + '\\" \\"%1\\""'
    write_reg(os.path.join(work, "handlers.reg"),
              "".join(f"[HKEY_LOCAL_MACHINE\\Software\\Classes\\{s}\\shell\\open\\command]\n{handler}\n\n"
                      for s in HANDLER_SCHEMES))
    key = r"HKLM\Software\Classes\{}\shell\open\command"
    saved = {s: windows_path(os.path.join(work, f"saved-{s}.reg")) for s in HANDLER_SCHEMES}
    with open(os.path.join(work, "setup.cmd"), "w") as f:
        f.write("@echo off\r\n")
        for s in HANDLER_SCHEMES:
            f.write(f'reg export "{key.format(s)}" "{saved[s]}" /y >nul 2>nul\r\n')
        f.write(f'regedit /S "{windows_path(os.path.join(work, "handlers.reg"))}"\r\n')
        f.write("echo LOCALAPPDATA=%LOCALAPPDATA%\r\n")
    with open(os.path.join(work, "restore.cmd"), "w") as f:
        f.write("@echo off\r\n")
        for s in HANDLER_SCHEMES:
            f.write(f'if exist "{saved[s]}" (reg import "{saved[s]}") else (reg delete "{key.format(s)}" /f)\r\n')
    status, out = wine("cmd", "/c", windows_path(os.path.join(work, "setup.cmd")))
    # Restored before the work folder goes (cleanups run last in, first out).
    unittest.addModuleCleanup(wine, "cmd", "/c", windows_path(os.path.join(work, "restore.cmd")))
    for s in HANDLER_SCHEMES:  # a run killed before its clean-up left our recorder: not worth keeping
        unix_saved = os.path.join(work, f"saved-{s}.reg")
        if os.path.exists(unix_saved):
            with open(unix_saved, encoding="utf-16") as f:
                ours = "record_launch" in f.read()
            if ours:
                os.remove(unix_saved)
    found = re.search(r"^LOCALAPPDATA=(.+?)\r?$", out, re.M)
    if status != 0 or not found:
        raise RuntimeError(f"cannot prepare the Wine prefix: {out}")
    LOCAL_APP_DATA = found.group(1)


WORK = LOCAL_APP_DATA = None


def register_runtime(location):
    """Registers a runtime for this user at `location` (a Unix path); returns what removes it."""
    return register(location)


def install_runtime(location, dll_bytes=None):
    """The runtime's files at `location`: the stand-in, or a DLL file with `dll_bytes`."""
    install(location, dll_bytes=dll_bytes)


class Run:
    """One start of the app under Wine with a plan for the stand-in, to its exit."""

    def __init__(self, plan=(), env=None, timeout=APP_TIMEOUT):
        self.work = tempfile.mkdtemp(prefix="pictavo-run-")
        self.record_path = os.path.join(self.work, "record.jsonl")
        self.launch_path = os.path.join(self.work, "launches.jsonl")
        plan_path = os.path.join(self.work, "plan.txt")
        for step in plan:
            assert not any("\n" in field for field in step), step  # one step per line
        with open(plan_path, "w", encoding="utf-8") as f:
            f.write("".join("\t".join(step) + "\n" for step in plan))
        environment = dict(os.environ, NORVA_STANDIN_PLAN=windows_path(plan_path),
                           NORVA_STANDIN_RECORD=windows_path(self.record_path),
                           NORVA_LAUNCH_RECORD=windows_path(self.launch_path))
        environment.update(env or {})
        self.stderr_file = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([WINE, EXE], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr_file, env=environment)
        self.timeout = timeout
        self.status = None

    def wait(self):
        try:
            self.status = self.proc.wait(self.timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError(f"the app did not exit within {self.timeout} s; the stand-in recorded:\n"
                                 + "\n".join(json.dumps(e) for e in self.records()[-30:]))
        return self.status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def records(self):
        return read_json_lines(self.record_path)

    def launches(self, expected, settle=1.5):
        """What the recording handler was asked to open: waits for `expected` launches (they
        outlive the app), then a little longer for any that should not have happened."""
        deadline = time.monotonic() + 20
        while len(read_json_lines(self.launch_path)) < expected and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(settle)
        return [entry["args"] for entry in read_json_lines(self.launch_path)]

    def close(self):
        self.kill()
        self.stderr_file.close()
        shutil.rmtree(self.work, ignore_errors=True)


def close_the_error_dialog(test, run):
    """The "Error" dialog that tells the user why the app stops, closed as a user does (through the
    window manager: a key would outlive the dialog)."""
    dialog = the_error_dialog(test, run.proc, run.stderr)
    subprocess.run(["wmctrl", "-i", "-c", dialog], check=True)


def read_json_lines(path):
    """The complete lines so far: a writer may be in the middle of the last one."""
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
    except FileNotFoundError:
        return []


def header(command, args, key="@KEY@"):
    """The bridge's header for a call, as the page-side bridge writes it ("@KEY@": the run's key)."""
    fields = {"cmd": command, "args": args} if key is None else {"cmd": command, "key": key, "args": args}
    return json.dumps(fields, separators=(",", ":"))


def forged(n):
    """A header that would make the app open an address, if it were ever admitted."""
    return header("open_external", {"url": f"https://example.com/forged-{n}"})


OK, REFUSED = True, False
VERSION = "1.0.0"

# Page calls and how each must end: (document, command, args, ok, answer). The document is where
# the runtime says the message came from; only the packaged pages are local.
CALLS = [
    (SITE_PAGE, "open_external", {"url": "https://example.com/a"}, OK, None),
    (SITE_PAGE, "open_external", {"url": "mailto:someone@example.com"}, OK, None),
    (SITE_PAGE, "open_external", {"url": "file:///C:/windows/win.ini"}, REFUSED, SCOPE),
    ("https://evil.example/", "open_external", {"url": "https://example.com/evil"}, REFUSED,
     ACL.format("open_external")),
    ("http://pictavo.app/", "open_external", {"url": "https://example.com/downgraded"}, REFUSED,
     ACL.format("open_external")),
    (SITE_PAGE, "plugin:shell|open", {"path": "https://example.com/b"}, REFUSED, ACL.format("plugin:shell|open")),
    (LOCAL_PAGE, "plugin:shell|open", {"path": "https://example.com/local"}, OK, None),
    (LOCAL_PAGE, "plugin:app|version", {}, OK, VERSION),
    (SITE_PAGE, "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),
    # Addresses that look like packaged pages but are served by the network (loopback included):
    # the runtime's filter for http://norva.localhost/* does not catch them.
    ("https://norva.localhost/index.html", "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),
    ("http://norva.localhost:8080/index.html", "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),
    ("http://user@norva.localhost/index.html", "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),
    ("http://evil.norva.localhost/index.html", "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),
    ("http://norva.localhost.evil.example/index.html", "plugin:app|version", {}, REFUSED,
     ACL.format("plugin:app|version")),
    ("norva://localhost/index.html", "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),  # Linux's
    ("about:blank", "plugin:app|version", {}, REFUSED, ACL.format("plugin:app|version")),
    ("data:text/html,<p>hi</p>", "open_external", {"url": "https://example.com/data"}, REFUSED,
     ACL.format("open_external")),
]
LAUNCHED = [["https://example.com/a"], ["mailto:someone@example.com"], ["https://example.com/local"]]
# An address that tries to break out of the handler's quoted "%1" into arguments of its own.
INJECTION = 'https://example.com/q" --injected "x'

TOKEN = '"token":"@TOKEN@",'  # the document's token, as its page end writes it into every call

# Messages no bridge of this run sent: each must go unanswered and open nothing. All but those
# about the token carry the document's own, so each is refused for what it says it shows.
HOSTILE = [
    '{"id":901,' + TOKEN + '"header":' + json.dumps(forged(1).replace("@KEY@", "0" * 64)) + "}",  # another run's key
    '{"id":902,' + TOKEN + '"header":' + json.dumps(forged(2).replace("@KEY@", "abc")) + "}",
    '{"id":903,' + TOKEN + '"header":'
    + json.dumps(header("open_external", {"url": "https://example.com/forged-3"}, None)) + "}",
    "not json",
    "",
    '{"id":0,' + TOKEN + '"header":' + json.dumps(forged(4)) + "}",
    '{"id":-5,' + TOKEN + '"header":' + json.dumps(forged(5)) + "}",
    '{"id":"906",' + TOKEN + '"header":' + json.dumps(forged(6)) + "}",
    '{"id":907.5,' + TOKEN + '"header":' + json.dumps(forged(7)) + "}",
    '{"id":18446744073709551617,' + TOKEN + '"header":' + json.dumps(forged(8)) + "}",
    '{' + TOKEN + '"header":' + json.dumps(forged(9)) + "}",
    '{"id":910,' + TOKEN + '"header":' + forged(10) + "}",  # the header as an object, not its text
    '{"id":911,' + TOKEN + '"header":' + json.dumps(forged(11)) + ',"bytes":"zz"}',
    '{"id":912,' + TOKEN + '"header":' + json.dumps(forged(12)) + ',"bytes":"abc"}',
    '[913,' + json.dumps(forged(13)) + "]",
    '{"id":915,"header":' + json.dumps(forged(15)) + "}",  # no token: not what the page end sends
    '{"id":916,"token":"@TOKEN@0","header":' + json.dumps(forged(16)) + "}",
    '{"id":917,"token":["@TOKEN@"],"header":' + json.dumps(forged(17)) + "}",
]
# The same envelope posted as a JSON object rather than a string.
HOSTILE_JSON = ['{"id":914,' + TOKEN + '"header":' + json.dumps(forged(14)) + "}"]
# The control: a hand-made message with this run's key is answered, so the ones above prove something.
CONTROL_ID = 950
CONTROL = '{"id":950,' + TOKEN + '"header":' + json.dumps(header("plugin:app|version", {})) + "}"

REQUESTS = {
    "http://norva.localhost/index.html": 200,
    "http://norva.localhost/missing.html": 200,  # every path answers with the placeholder page
    "http://norva.localhost/index.html?q=1#top": 200,
    "http://norva.localhost/%2e%2e/%2e%2e/windows/win.ini": 200,  # never a file from the disk
}
NETWORK = ["https://pictavo.app/", "http://norva.localhost:8080/index.html"]


def standin_registered(test):
    """The stand-in, registered as the prefix's runtime for the rest of `test` (a test or class)."""
    location = os.path.join(BUILD_DIR, "standin-runtime")
    install_runtime(location)
    (test.addClassCleanup if isinstance(test, type) else test.addCleanup)(register_runtime(location))


class Hosting(unittest.TestCase):
    """One run of the app with the stand-in registered: the set-up of the web view, page calls
    from every kind of document, forged messages, local pages, events, and closing."""

    @classmethod
    def setUpClass(cls):
        standin_registered(cls)
        plan = []
        ids = iter(range(1, 1000))  # the stand-in numbers a document's calls from 1, in plan order
        cls.call_ids = []
        for source, command, args, ok, answer in CALLS:
            plan.append(("call", source, command, json.dumps(args)))
            cls.call_ids.append(next(ids))
        plan.append(("call", SITE_PAGE, "open_external", json.dumps({"url": INJECTION})))
        cls.injection_id = next(ids)
        plan.append(("call", LOCAL_PAGE, "plugin:event|listen", json.dumps({"event": "ping", "handler": 7})))
        cls.listen_id = next(ids)
        plan += [("raw", SITE_PAGE, text) for text in HOSTILE]
        plan += [("raw_json", SITE_PAGE, text) for text in HOSTILE_JSON]
        plan.append(("raw", LOCAL_PAGE, CONTROL))
        answered = len(CALLS) + 3
        plan.append(("wait_replies", str(answered)))
        # Events go out once the listener is in.
        plan.append(("call", LOCAL_PAGE, "plugin:event|emit", json.dumps({"event": "ping", "payload": {"n": 1}})))
        cls.emit_id = next(ids)
        answered += 1
        plan.append(("wait_replies", str(answered)))
        plan += [("request", uri) for uri in [*REQUESTS, *NETWORK]]
        plan.append(("new_window", "https://example.com/popup"))
        # A new document: calls from it are still answered.
        plan.append(("navigate", "http://norva.localhost/index.html"))
        plan.append(("call", LOCAL_PAGE, "plugin:app|version", "{}"))
        cls.after_navigation_id = 1  # the new document's first
        answered += 1
        plan.append(("wait_replies", str(answered)))
        plan.append(("close",))
        cls.app = Run(plan)
        cls.addClassCleanup(cls.app.close)
        cls.status = cls.app.wait()
        cls.events = cls.app.records()
        cls.launched = cls.app.launches(len(LAUNCHED))

    def of(self, kind):
        return [e for e in self.events if e["event"] == kind]

    def index(self, kind):
        return next(i for i, e in enumerate(self.events) if e["event"] == kind)

    def replies(self, document=1):
        """{id: (ok, answer)} of every answer the host posted for the `document`th document."""
        tokens = {e["token"]: e["number"] for e in self.of("document")}
        out = {}
        for e in self.of("reply"):
            reply = json.loads(e["text"])
            self.assertIsInstance(reply, list, e["text"])
            self.assertEqual(len(reply), 4, e["text"])
            self.assertIn(reply[3], tokens, f"no document's token: {e['text']}")
            if tokens[reply[3]] != document:
                continue
            self.assertNotIn(reply[0], out, f"answered twice: {e['text']}")
            self.assertIsInstance(reply[1], bool, e["text"])
            out[reply[0]] = (reply[1], json.loads(reply[2]))
        return out

    def key(self):
        keys = re.findall(r'"([0-9a-f]{64})"\);', self.of("script")[0]["text"])
        self.assertTrue(keys, "the first page script is not the bridge")
        return keys[-1]

    def test_host_keeps_to_the_runtime_contract(self):
        kinds = {e["event"] for e in self.events}
        for violation in ("wrong_thread", "after_close", "plan_error", "timeout", "handler_error", "foreign_response",
                          "no_key", "message_blocked", "not_implemented", "reply_json"):
            self.assertNotIn(violation, kinds, [e for e in self.events if e["event"] == violation])
        self.assertIn("plan_done", kinds)

    def test_environment_and_controller(self):
        (environment,) = self.of("environment")
        self.assertIs(environment["custom_loader"], True)
        self.assertEqual(environment["runtime_type"], 0)
        self.assertEqual(environment["user_data_folder"].lower(), (LOCAL_APP_DATA + r"\com.pictavo.desktop").lower())
        self.assertTrue(environment["options_typed"])
        # As Microsoft's own options object answers: the oldest runtime we take, unset strings null.
        self.assertEqual(environment["target_version"], OLDEST_RUNTIME)
        self.assertIsNone(environment["language"])
        self.assertIsNone(environment["arguments"])
        # Per-monitor DPI aware from the manifest (Wine 8 takes its PerMonitor fallback, not V2).
        self.assertEqual(environment["dpi_awareness"], 2, "the manifest's DPI awareness")
        (controller,) = self.of("controller")
        self.assertEqual(controller["parent_title"], TITLE)

    def test_web_view_is_set_up_before_its_first_navigation(self):
        navigations = self.of("navigate")
        self.assertEqual(navigations[0]["uri"], SITE)
        first_navigation = self.index("navigate")
        before = self.events[:first_navigation]
        settings = {e["name"]: e["value"] for e in before if e["event"] == "setting"}
        self.assertEqual({name: settings.get(name) for name in (
            "IsScriptEnabled", "IsWebMessageEnabled", "AreDevToolsEnabled", "IsZoomControlEnabled",
            "IsStatusBarEnabled", "AllowExternalDrop")}, {
            "IsScriptEnabled": True, "IsWebMessageEnabled": True, "AreDevToolsEnabled": False,
            "IsZoomControlEnabled": False, "IsStatusBarEnabled": False, "AllowExternalDrop": False})
        scripts = [e for e in before if e["event"] == "script"]
        self.assertEqual([s["index"] for s in scripts], list(range(len(self.of("script")))),
                         "every page script must be in before the first document")
        self.assertGreaterEqual(len(scripts), 2)
        self.assertIn("__NORVA_INTERNALS__", scripts[0]["text"])
        self.assertIn("window.open", scripts[-1]["text"])  # the app's own script comes after the shell's
        self.assertIn('("pictavo.app");', scripts[-1]["text"])  # called with the product host
        self.assertEqual([(e["uri"], e["context"]) for e in before if e["event"] == "filter"],
                         [("http://norva.localhost/*", 0)])
        handlers = {e["name"] for e in before if e["event"] == "handler"}
        self.assertLessEqual({"WebMessageReceived", "ContentLoading", "WebResourceRequested"}, handlers)
        bounds = self.of("bounds")
        self.assertTrue(bounds, "the web view was never placed")
        last = bounds[-1]
        self.assertEqual([last["left"], last["top"], last["right"], last["bottom"]], last["parent_client"])
        self.assertGreater(last["right"] - last["left"], 0)

    def test_invoke_key_stays_in_the_bridge(self):
        key = self.key()
        for e in self.of("script")[1:] + self.of("execute") + self.of("reply"):
            self.assertNotIn(key, e["text"])
        self.assertNotIn(key, self.app.stderr())

    def test_page_calls_are_judged_by_their_document(self):
        replies = self.replies()
        for call_id, (source, command, args, ok, answer) in zip(self.call_ids, CALLS):
            with self.subTest(source=source, command=command, args=args):
                self.assertEqual(replies.get(call_id), (ok, answer))
        self.assertEqual(replies.get(CONTROL_ID), (OK, VERSION))
        self.assertEqual(self.replies(2).get(self.after_navigation_id), (OK, VERSION), "a call from the next document")
        # Each plan call's answer was taken by that call in its document's page end.
        self.assertEqual({(e["document"], e["id"]) for e in self.of("answer")},
                         {(e["document"], e["id"]) for e in self.of("call")})

    def test_product_site_and_packaged_pages_open_addresses_through_the_default_handler(self):
        # Launches run on the task pool: in any order.
        self.assertEqual(sorted(args for args in self.launched if args in LAUNCHED), sorted(LAUNCHED))

    def test_an_address_cannot_add_arguments_to_the_handler(self):
        # The handler's command line quotes "%1": a quote in the address must not end that argument.
        # Refused, or opened whole as one argument, but never a flag of the handler's own.
        self.assertIn(self.injection_id, self.replies())
        for args in self.launched:
            if args not in LAUNCHED:
                self.assertEqual(len(args), 1, args)
                self.assertTrue(args[0].startswith("https://example.com/q"), args)

    def test_forged_messages_go_unanswered_and_open_nothing(self):
        expected_ids = {*self.call_ids, self.injection_id, self.listen_id, self.emit_id, CONTROL_ID}
        self.assertEqual(set(self.replies()), expected_ids)
        self.assertEqual(set(self.replies(2)), {self.after_navigation_id})
        self.assertEqual([args for args in self.launched if any("forged" in a for a in args)], [])

    def test_events_reach_the_listening_page(self):
        replies = self.replies()
        self.assertIs(replies[self.listen_id][0], True)
        self.assertEqual(replies[self.emit_id], (OK, None))
        (delivered,) = [e["text"] for e in self.of("execute") if "runCallback(7," in e["text"]]
        self.assertIn('"payload":{"n":1}', delivered)

    def test_packaged_pages_are_served_from_the_program(self):
        responses = {e["uri"]: e for e in self.of("response")}
        self.assertEqual(set(responses), set(REQUESTS))
        placeholder = responses["http://norva.localhost/index.html"]["body"]
        self.assertIn("<html", placeholder)
        for uri, status in REQUESTS.items():
            with self.subTest(uri=uri):
                response = responses[uri]
                self.assertEqual(response["status"], status)
                self.assertEqual(response["body"], placeholder)
                self.assertEqual(response["body_length"], len(placeholder.encode()))
                headers = dict(line.split(": ", 1) for line in response["headers"].split("\r\n"))
                self.assertEqual(headers.get("Content-Type"), "text/html")
                self.assertIn("default-src 'none'", headers.get("Content-Security-Policy", ""))
        self.assertEqual([(e["uri"], e["filtered"]) for e in self.of("network")], [(uri, False) for uri in NETWORK])

    def test_new_windows_are_left_to_the_runtime(self):
        self.assertEqual([(e["uri"], e["handled"]) for e in self.of("new_window")],
                         [("https://example.com/popup", False)])

    def test_closing_the_window_closes_the_web_view_and_exits_0(self):
        self.assertEqual(self.status, 0, self.app.stderr())
        self.assertEqual(len(self.of("closed")), 1)
        self.assertGreater(self.index("closed"), self.index("close_requested"))


class AnswersFollowTheirDocument(unittest.TestCase):
    """The runtime brings a call of the previous document only after the next document's
    ContentLoading, when that document has a call of the same number open: each document's page
    end takes only the answer to its own call."""

    @classmethod
    def setUpClass(cls):
        standin_registered(cls)
        # The site's document (the first navigation) is left for a packaged page; both documents'
        # first calls ask for the version, which only the packaged page may read.
        cls.app = Run([("navigate", LOCAL_PAGE), ("late_call", "plugin:app|version", "{}"),
                       ("call", LOCAL_PAGE, "plugin:app|version", "{}"), ("wait_replies", "2"), ("close",)])
        cls.addClassCleanup(cls.app.close)
        cls.status = cls.app.wait()
        cls.events = cls.app.records()

    def of(self, kind):
        return [e for e in self.events if e["event"] == kind]

    def test_each_document_gets_its_own_answer(self):
        self.assertEqual(self.status, 0, self.app.stderr())
        site, local = self.of("document")[:2]
        self.assertEqual([(e["document"], e["id"], e["late"], e["source"]) for e in self.of("call")],
                         [(1, 1, True, SITE), (2, 1, False, LOCAL_PAGE)])
        # The site's call was judged by its own document and answered with its token.
        replies = sorted((json.loads(e["text"]) for e in self.of("reply")), key=lambda r: r[3] != site["token"])
        self.assertEqual(replies, [[1, False, json.dumps(ACL.format("plugin:app|version")), site["token"]],
                                   [1, True, json.dumps(VERSION), local["token"]]])
        self.assertEqual([(e["document"], e["id"], e["ok"], e["text"]) for e in self.of("answer")],
                         [(2, 1, True, json.dumps(VERSION))])
        (dropped,) = self.of("answer_dropped")
        self.assertEqual(json.loads(dropped["text"])[3], site["token"])


class Recovery(unittest.TestCase):
    """When the browser process fails, the window shows its page again in a new web view, at the
    address it last showed, and answers its calls. Processes the runtime starts again by itself are
    left to it. (Each kind and order: test_process_failures.py.)"""

    @classmethod
    def setUpClass(cls):
        standin_registered(cls)

    def run_app(self, failure, document):
        """A run that moves to SITE_PAGE, plays `failure`, then waits for the `document`th document
        and makes a call from it."""
        plan = [("navigate", SITE_PAGE), *failure, ("wait_document", str(document)),
                ("call", SITE_PAGE, "plugin:app|version", "{}"), ("wait_replies", "1"), ("close",)]
        run = Run(plan, timeout=90)
        self.addCleanup(run.close)
        status = run.wait()
        events = run.records()
        self.assertEqual(status, 0, run.stderr())
        for violation in ("wrong_thread", "after_close", "plan_error", "timeout", "handler_error",
                          "environment_while_exiting"):
            self.assertNotIn(violation, [e["event"] for e in events], [e for e in events if e["event"] == violation])
        self.assertIn("plan_done", [e["event"] for e in events])
        return events

    def assert_answered_in_last(self, events):
        """The last document is at SITE_PAGE and its call was answered (refused: the site may not
        read the version) with its own token."""
        last = [e for e in events if e["event"] == "document"][-1]
        self.assertEqual(last["uri"], SITE_PAGE)
        replies = [json.loads(e["text"]) for e in events if e["event"] == "reply"]
        self.assertEqual(replies, [[1, False, json.dumps(ACL.format("plugin:app|version")), last["token"]]])

    def test_an_ended_browser_process_makes_the_web_view_again(self):
        events = self.run_app([("process_failed", "browser_process_exited")], document=1)
        kinds = [e["event"] for e in events]
        controllers = [e for e in events if e["event"] == "controller"]
        self.assertEqual(len(controllers), 2)
        self.assertEqual(controllers[0]["parent"], controllers[1]["parent"])  # the same window
        # The new environment is made only once the old one's processes are gone.
        self.assertEqual(kinds.count("environment"), 2)
        second_environment = [i for i, k in enumerate(kinds) if k == "environment"][1]
        self.assertLess(kinds.index("browser_exited"), second_environment)
        self.assertEqual([e["by"] for e in events if e["event"] == "closed"], ["runtime", "host"])
        # The new web view is set up as the first was, before its navigation to the last address.
        scripts = [e["text"] for e in events if e["event"] == "script"]
        self.assertEqual(len(scripts) % 2, 0)
        self.assertEqual(scripts[len(scripts) // 2:], scripts[:len(scripts) // 2])
        navigations = [e["uri"] for e in events if e["event"] == "navigate"]
        self.assertEqual(navigations[-1], SITE_PAGE)
        self.assertLess(max(i for i, k in enumerate(kinds) if k == "script"), len(kinds) - 1 - kinds[::-1].index("navigate"))
        self.assert_answered_in_last(events)

    def test_a_runtime_removed_while_the_browser_is_remade_is_the_missing_runtime_dialog(self):
        # The uninstaller removes the registration, then ends the runtime's processes.
        client_state = rf"Software\Microsoft\EdgeUpdate\ClientState\{CHANNELS['stable']}"
        self.addCleanup(register_runtime, os.path.join(BUILD_DIR, "standin-runtime"))  # for the other tests
        run = Run([("navigate", SITE_PAGE), ("uninstall", client_state), ("process_failed", "browser_process_exited")],
                  timeout=90)
        self.addCleanup(run.close)
        dialog = the_error_dialog(self, run.proc, run.stderr)
        subprocess.run(["wmctrl", "-i", "-c", dialog], check=True)  # not a key: see test_missing_files_are_no_runtime
        self.assertEqual(run.wait(), FATAL_STOP, run.stderr())
        self.assertIn("Could not find the webview runtime", run.stderr())
        events = run.records()
        kinds = [e["event"] for e in events]
        self.assertEqual([e["status"] for e in events if e["event"] == "uninstalled"], [0])
        self.assertLess(kinds.index("uninstalled"), kinds.index("browser_exited"))
        self.assertEqual(kinds.count("environment"), 1)  # nothing was started again
        self.assertEqual(kinds.count("controller"), 1)

    def test_processes_the_runtime_starts_again_are_left_to_it(self):
        failure = [("process_failed", "gpu_process_exited"), ("process_failed", "utility_process_exited"),
                   ("pause", "4000")]  # longer than a renderer's reload takes to come
        events = self.run_app(failure, document=2)
        self.assertEqual([e["uri"] for e in events if e["event"] == "document"], [SITE, SITE_PAGE])
        self.assertNotIn("Reload", [e.get("name") for e in events])
        self.assertEqual([e["event"] for e in events].count("controller"), 1)
        self.assert_answered_in_last(events)


class LocalRequests(unittest.TestCase):
    """Every request the local filter catches is answered by the app, even when the runtime fails
    it: a request the handler leaves unanswered goes to the network, where a server on loopback
    could answer for the packaged pages."""

    def setUp(self):
        standin_registered(self)

    def assert_never_fetched(self, events):
        self.assertEqual([e for e in events if e["event"] == "network" and "norva.localhost" in e["uri"]], [])

    def test_failed_answers_are_errors_without_a_body(self):
        # What fails while the app answers; "responses": no response can be made then, so the one
        # made in advance must do.
        failures = ["get_request", "get_uri", "responses"]
        plan = [("broken_request", failure, f"{LOCAL_PAGE}?{failure}") for failure in failures]
        app = Run([*plan, ("request", LOCAL_PAGE), ("close",)])
        self.addCleanup(app.close)
        self.assertEqual(app.wait(), 0, app.stderr())
        events = app.records()
        self.assert_never_fetched(events)
        responses = {e["uri"]: e for e in events if e["event"] == "response"}
        for failure in failures:
            with self.subTest(failure=failure):
                response = responses.get(f"{LOCAL_PAGE}?{failure}")
                self.assertIsNotNone(response, events)
                self.assertEqual((response["status"], response["body"]), (500, ""))
        # The packaged page and a new error answer were both refused: the one made in advance answered.
        self.assertEqual([e["status"] for e in events if e["event"] == "response_refused"], [200, 500])
        self.assertEqual(responses[LOCAL_PAGE]["status"], 200, "later requests are served again")
        self.assertIn("cannot read a local page's address", app.stderr())

    def test_an_answer_the_runtime_will_not_take_stops_the_app(self):
        app = Run([("broken_request", "put_response", LOCAL_PAGE), ("close",)], timeout=60)
        self.addCleanup(app.close)
        close_the_error_dialog(self, app)
        self.assertEqual(app.wait(), FATAL_STOP, app.stderr())
        self.assertIn("A packaged page's request could not be answered", app.stderr())
        self.assert_never_fetched(app.records())


POLICIES = r"HKEY_LOCAL_MACHINE\Software\Policies\Microsoft\Edge\WebView2"
USER_POLICIES = r"HKEY_CURRENT_USER\Software\Policies\Microsoft\Edge\WebView2"


class Discovery(unittest.TestCase):
    """The runtime found as Microsoft's loader finds it, from real registry values and environment
    variables in the prefix; the stand-in records which copy of it was loaded and how it was
    asked to start. Each start ends with the window closed, or with a fatal stop. Wine runs every
    process elevated (its token says TokenElevationTypeFull), so here the WEBVIEW2_* variables and
    the user's policies are ignored and only the machine's policies count; the rule for a standard
    user's process is the unit tests' (runtime_test.cpp)."""

    def folder(self):
        location = tempfile.mkdtemp(prefix="pictavo-runtime-")
        self.addCleanup(shutil.rmtree, location, ignore_errors=True)
        return location

    def installed(self, version=STANDIN_VERSION, **registration):
        """A runtime's files, registered as `registration` says; returns its DLL."""
        location = self.folder()
        install(location, version)
        self.addCleanup(register(location, version, **registration))
        return os.path.join(location, version, *DLL_PATH)

    def fixed(self):
        """A fixed-version runtime's folder (no registration), and its DLL."""
        location = self.folder()
        install(location)
        folder = os.path.join(location, STANDIN_VERSION)
        return folder, os.path.join(folder, *DLL_PATH)

    def policy(self, name, value, hive=POLICIES):
        self.addCleanup(import_reg(f'[{hive}\\{name}]\n"pictavo-desktop.exe"="{value}"\n'))

    def start(self, env=None):
        app = Run([("close",)], env=env, timeout=60)
        self.addCleanup(app.close)
        status = app.wait()
        return app, status

    def started(self, env=None):
        """The environment the app asked for, once it has run to a clean exit; and all creations."""
        app, status = self.start(env)
        created = [e for e in app.records() if e["event"] == "environment"]
        self.assertEqual(status, 0, app.stderr())
        self.assertTrue(created, "the stand-in was never asked for an environment")
        return created[-1], created

    def assert_loaded(self, environment, dll):
        self.assertEqual(environment["module"].lower(), windows_path(dll).lower())

    def test_installed_channels(self):
        """Only the values the loader reads: no updater keys, any channel, per machine or user."""
        for channel, hive in (("stable", "user"), ("beta", "machine"), ("canary", "user")):
            with self.subTest(channel=channel, hive=hive):
                try:
                    dll = self.installed(channel=channel, hive=hive, clients=False)
                    environment, _ = self.started()
                    self.assert_loaded(environment, dll)
                    self.assertEqual(environment["runtime_type"], 0)
                finally:
                    self.doCleanups()  # a failed case must not leave its runtime to the next

    def test_channel_preference_reverses_the_search(self):
        stable = self.installed(channel="stable")
        canary = self.installed(channel="canary", hive="machine", version="122.0.2310.0")
        environment, _ = self.started(env={"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1"})
        self.assert_loaded(environment, stable)  # elevated: the variable is the user's
        self.policy("ReleaseChannelPreference", "1")
        environment, _ = self.started()
        self.assert_loaded(environment, canary)

    def test_fixed_version_folder(self):
        """From the machine's policy: loaded from there, started as a fixed version. A folder from
        the environment or the user's policy would put a DLL of the user's choosing into an
        elevated process: the installed runtime is started instead."""
        installed = self.installed()
        folder, dll = self.fixed()
        environment, _ = self.started(env={"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(folder)})
        self.assert_loaded(environment, installed)
        self.assertEqual(environment["runtime_type"], 0)
        self.policy("BrowserExecutableFolder", reg_text(folder), hive=USER_POLICIES)
        environment, _ = self.started()
        self.assert_loaded(environment, installed)
        self.policy("BrowserExecutableFolder", reg_text(folder))
        environment, _ = self.started()
        self.assert_loaded(environment, dll)
        self.assertEqual(environment["runtime_type"], 1)

    def test_data_folder_and_arguments(self):
        """Browser arguments are the runtime's to read, from the variable or its policy, as with
        Microsoft's loader: the app passes none, which would give them twice."""
        self.installed()
        ours = (LOCAL_APP_DATA + r"\com.pictavo.desktop").lower()
        environment, _ = self.started(env={"WEBVIEW2_USER_DATA_FOLDER": windows_path(self.folder()),
                                           "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": "--remote-debugging-port=9222"})
        self.assertEqual(environment["user_data_folder"].lower(), ours)
        self.assertIsNone(environment["arguments"])
        self.policy("AdditionalBrowserArguments", "--enable-logging")
        environment, _ = self.started()
        self.assertIsNone(environment["arguments"])
        self.assertEqual(environment["user_data_folder"].lower(), ours)

    def test_too_old_runtime_is_a_fatal_stop_before_loading_it(self):
        """Said in a dialog (with the download link: runtime_test.cpp) before any window, then the
        fatal stop."""
        self.installed(version="99.0.1150.38")
        app = Run([("close",)], timeout=60)
        self.addCleanup(app.close)
        close_the_error_dialog(self, app)
        self.assertEqual(windows_named(TITLE), [])
        status = app.wait()
        self.assertEqual(status, FATAL_STOP, app.stderr())
        stderr = app.stderr()
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertTrue(stderr.startswith("Failed to setup app: error encountered during setup hook: "), stderr)
        self.assertIn("99.0.1150.38", stderr)
        self.assertIn(OLDEST_RUNTIME, stderr)
        self.assertEqual(app.records(), [])  # the stand-in was never loaded

    def test_a_failed_creation_is_tried_once_more(self):
        self.installed()
        _, created = self.started(env={"NORVA_STANDIN_FAIL": "environment_once"})
        self.assertEqual(len(created), 2)


class Placement(unittest.TestCase):
    """The main window as a packaged page's window queries see it (Win32's own numbers under
    Wine): maximized when shown, and restoring puts 1280 x 900 of client area centred in the
    primary monitor's work area (Xvfb's 1920 x 1080 at 96 dpi, no panels)."""

    def test_maximized_then_restored_to_the_centred_placement(self):
        standin_registered(self)
        queries = ["is_maximized", "inner_size", "outer_size", "outer_position"]
        plan = [("pause", "6000")]  # the window manager maximizes the window (slowly on a busy machine)
        plan += [("call", LOCAL_PAGE, f"plugin:window|{q}", "{}") for q in queries]
        plan += [("wait_replies", "4"), ("call", LOCAL_PAGE, "plugin:window|internal_toggle_maximize", "{}"),
                 ("wait_replies", "5"), ("pause", "4000")]
        plan += [("call", LOCAL_PAGE, f"plugin:window|{q}", "{}") for q in queries]
        plan += [("wait_replies", "9"), ("close",)]
        app = Run(plan)
        self.addCleanup(app.close)
        self.assertEqual(app.wait(), 0)
        answers = {}
        for e in app.records():
            if e["event"] == "reply":
                reply = json.loads(e["text"])
                self.assertTrue(reply[1], e["text"])
                answers[reply[0]] = json.loads(reply[2])
        before = dict(zip(queries, (answers[i] for i in range(1, 5))))
        after = dict(zip(queries, (answers[i] for i in range(6, 10))))
        self.assertTrue(before["is_maximized"])
        self.assertEqual(before["inner_size"]["width"], 1920)  # the frame lies beyond the screen
        self.assertFalse(after["is_maximized"])
        self.assertEqual(after["inner_size"], {"width": 1280, "height": 900})
        outer, at = after["outer_size"], after["outer_position"]
        self.assertEqual((at["x"], at["y"]), ((1920 - outer["width"]) // 2, (1080 - outer["height"]) // 2),
                         (outer, at))


def wait_for(condition, run, what, seconds=60):
    """Polls `condition` while the app runs; fails when it ends first or the time runs out."""
    deadline = time.monotonic() + seconds
    while not condition():
        if run.proc.poll() is not None:
            raise AssertionError(f"the app ended before {what}: {run.stderr()}")
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} within {seconds} s; the stand-in recorded: "
                                 + ", ".join(e["event"] for e in run.records()))
        time.sleep(0.2)


def wm_state(wid):
    return subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], capture_output=True, text=True).stdout


def middle_pixel(wid):
    """The colour at the middle of a window as the X server shows it, as RRGGBB."""
    shot = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True, check=True).stdout
    return subprocess.run(["convert", "xwd:-", "-gravity", "center", "-crop", "1x1+0+0", "-depth", "8",
                           "-format", "%[hex:p{0,0}]", "info:"], input=shot, capture_output=True,
                          check=True).stdout.decode().strip()[:6]


class StartUp(unittest.TestCase):
    """The window is there at once, titled, maximized and painted, while the runtime still works (the
    stand-in holds one creation step's answer back); closing it then ends the app with exit code 0
    and asks nothing more of the runtime."""

    @classmethod
    def setUpClass(cls):
        standin_registered(cls)

    def test_a_close_while_the_runtime_works_exits_0(self):
        for held in ("environment", "controller", "script"):
            with self.subTest(held=held):
                run = Run(env={"NORVA_STANDIN_DELAY": f"{held}:60000"}, timeout=60)
                try:
                    self.close_while_held(run, held)
                finally:
                    run.close()  # a failed case leaves no window for the next

    def close_while_held(self, run, held):
        asked = lambda: [e["event"] for e in run.records()].count(held)  # noqa: E731
        wait_for(lambda: asked() and windows_named(TITLE), run, "window while the runtime works")
        (wid,) = windows_named(TITLE)
        wait_for(lambda: "MAXIMIZED_HORZ" in wm_state(wid), run, "maximized window", 20)
        # The class brush, COLOR_WINDOW (white in Wine's scheme), painted before any page.
        wait_for(lambda: middle_pixel(wid) == "FFFFFF", run, "painted background", 20)
        before = run.records()
        self.assertEqual((asked(), before[-1]["event"]), (1, held), "the host waits for the held answer")
        subprocess.run(["wmctrl", "-i", "-c", wid], check=True)
        self.assertEqual(run.wait(), 0, run.stderr())
        self.assertEqual(run.stderr(), "")
        # Closing a web view that was made, and dropping the environment's exit handler, is all the
        # host may still ask.
        after = run.records()[len(before):]
        let_go = {"event": "handler_removed", "name": "BrowserProcessExited"}
        self.assertEqual([e for e in after if e["event"] != "closed" and e != let_go], [])


def active_window():
    """The window the window manager says is active (an X window id)."""
    out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], capture_output=True, text=True).stdout
    found = re.search(r"# (0x[0-9a-f]+)", out)
    return int(found.group(1), 16) if found else None


class Focus(unittest.TestCase):
    """The page takes the keyboard (the controller's MoveFocus) once it is in place in the focused
    window, and again each time the user comes back to the window from another program; never
    while the other program is active. The window manager switches windows, as a user's click on
    a task bar would."""

    def test_the_page_gets_the_focus_with_the_window(self):
        standin_registered(self)
        app = Run()
        self.addCleanup(app.close)
        moves = lambda: [e for e in app.records() if e.get("name") == "MoveFocus"]  # noqa: E731
        wait_for(moves, app, "focus in the page at the start")
        (ours,) = windows_named(TITLE)
        other = subprocess.Popen(["xmessage", "-title", "Another program", "Another program"])
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        wait_for(lambda: windows_named("Another program"), app, "window of another program")
        (theirs,) = windows_named("Another program")
        for wid, ours_active in ((theirs, False), (ours, True), (theirs, False), (ours, True)):
            seen = len(moves())
            subprocess.run(["wmctrl", "-i", "-a", wid], check=True)
            wait_for(lambda: active_window() == int(wid), app, "switch of windows", 20)
            if ours_active:
                wait_for(lambda: len(moves()) > seen, app, "focus back in the page", 20)
            else:
                time.sleep(2)  # what Wine makes of the switch has arrived
                self.assertEqual(len(moves()), seen, "taken while another program was active")
        self.assertEqual({e["reason"] for e in moves()}, {0}, "programmatic, the reason a host gives")
        subprocess.run(["wmctrl", "-i", "-c", ours], check=True)
        self.assertEqual(app.wait(), 0, app.stderr())


class MonitorScale(unittest.TestCase):
    """The minimum size is 900 x 600 logical pixels of client area, with the frame, at whatever
    scale the window's monitor has: the stand-in tells the window of a new dpi as Windows does
    when it moves to another monitor, then asks it for its limits."""

    def test_minimum_size_follows_the_monitor(self):
        standin_registered(self)
        dpis = [144, 120, 192, 96]  # 150 %, 125 %, 200 %, and back to 100 %
        app = Run([*[("dpi", str(dpi)) for dpi in dpis], ("close",)])
        self.addCleanup(app.close)
        self.assertEqual(app.wait(), 0, app.stderr())
        changes = [e for e in app.records() if e["event"] == "dpi"]
        self.assertEqual([e["dpi"] for e in changes], dpis)
        for e in changes:
            with self.subTest(dpi=e["dpi"]):
                left, top, right, bottom = e["frame"]
                client = [900 * e["dpi"] // 96, 600 * e["dpi"] // 96]  # whole pixels at each of these dpis
                self.assertEqual(e["min_track"], [client[0] + left + right, client[1] + top + bottom])


VK_SPACE, VK_F4 = 32, 115


class WindowKeys(unittest.TestCase):
    """Alt+Space opens the window menu while the page has the keyboard: the runtime offers the key
    to the host first (AcceleratorKeyPressed), and the host takes it. Other keys, and Space without
    Alt, stay the page's."""

    def test_alt_space_opens_the_window_menu(self):
        standin_registered(self)
        presses = [("system_key_down", VK_SPACE, "0", True, True),
                   ("system_key_down", VK_SPACE, "1", True, False),  # an auto-repeat opens nothing more
                   ("key_down", VK_SPACE, "0", False, False),
                   ("system_key_down", VK_F4, "0", False, False)]
        plan = [("pause", "2000")]
        for kind, key, repeat, _, _ in presses:
            plan += [("key", kind, str(key), repeat), ("pause", "700"), ("menu",)]
        app = Run([*plan, ("close",)])
        self.addCleanup(app.close)
        self.assertEqual(app.wait(), 0, app.stderr())
        records = app.records()
        keys = [e for e in records if e["event"] == "key"]
        menus = [e for e in records if e["event"] == "menu"]
        self.assertEqual([(e["kind"], e["key"]) for e in keys], [(kind, key) for kind, key, *_ in presses])
        for (kind, key, repeat, handled, opens), pressed, menu in zip(presses, keys, menus):
            with self.subTest(kind=kind, key=key, repeat=repeat):
                self.assertEqual(pressed["handled"], handled, "taken from the page")
                self.assertEqual(menu["open"], opens, menu)
                if opens:  # Wine sets no GUI_SYSTEMMENUMODE: the owner is what it shows
                    self.assertTrue(menu["owner_is_parent"], menu)


class Minimize(unittest.TestCase):
    """A minimized window's web view is hidden (IsVisible false), so the runtime may throttle its
    page, and shown again when the window comes back. The window manager minimizes and restores
    it, as a user would."""

    def test_the_web_view_is_hidden_while_minimized(self):
        standin_registered(self)
        app = Run()
        self.addCleanup(app.close)
        visible = lambda: [e["value"] for e in app.records()  # noqa: E731
                           if e["event"] == "setting" and e["name"] == "IsVisible"]
        wait_for(lambda: [e for e in app.records() if e["event"] == "plan_done"] and windows_named(TITLE), app,
                 "window with its page")
        (wid,) = windows_named(TITLE)
        self.assertEqual(visible(), [], "visible from the start, as the runtime makes it")
        for round_ in range(2):
            subprocess.run(["xdotool", "windowminimize", wid], check=True)
            wait_for(lambda: len(visible()) == 2 * round_ + 1, app, "hidden web view", 20)
            subprocess.run(["wmctrl", "-i", "-a", wid], check=True)
            wait_for(lambda: len(visible()) == 2 * round_ + 2, app, "shown web view", 20)
        time.sleep(1)
        self.assertEqual(visible(), [False, True, False, True])
        subprocess.run(["wmctrl", "-i", "-c", wid], check=True)
        self.assertEqual(app.wait(), 0, app.stderr())


class BrokenRuntime(unittest.TestCase):
    """A runtime that is registered but cannot work: the app stops at once, with one line that
    says why and a dialog that tells the user, and never hangs."""

    def runtime(self, dll_bytes=None, files=True):
        """A registered runtime folder: the stand-in, another DLL file, or nothing at all."""
        location = tempfile.mkdtemp(prefix="pictavo-runtime-")
        self.addCleanup(shutil.rmtree, location, ignore_errors=True)
        if files:
            install_runtime(location, dll_bytes)
        self.addCleanup(register_runtime(location))

    def start(self, env=None):
        run = Run(env=env, timeout=60)
        self.addCleanup(run.close)
        return run

    def assert_fatal_stop(self, run, *named, told=True):
        """The stop, told in a dialog unless `told` is False (the user was told before)."""
        if told:
            close_the_error_dialog(self, run)
        self.assertEqual(run.wait(), FATAL_STOP, run.stderr())
        stderr = run.stderr()
        self.assertTrue(stderr.endswith("\r\n"), stderr)
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertTrue(stderr.startswith("Failed to setup app: error encountered during setup hook: "), stderr)
        for text in named:
            self.assertIn(text.lower(), stderr.lower())
        return stderr

    def test_invalid_dll_is_a_fatal_stop(self):
        self.runtime(dll_bytes=b"")
        self.assert_fatal_stop(self.start(), "EmbeddedBrowserWebView.dll")

    def test_failed_creation_is_a_fatal_stop(self):
        self.runtime()
        for step in ("environment", "controller"):
            with self.subTest(failing=step):
                run = self.start(env={"NORVA_STANDIN_FAIL": step})
                self.assert_fatal_stop(run)
                kinds = [e["event"] for e in run.records()]
                self.assertIn(step, kinds)
                self.assertNotIn("navigate", kinds)

    def test_failure_once_the_controller_exists_closes_it(self):
        self.runtime()
        for failing, cause in (("script", "the web view could not take a script"),
                               ("responses", "cannot answer a local page")):
            with self.subTest(failing=failing):
                run = self.start(env={"NORVA_STANDIN_FAIL": failing})
                self.assert_fatal_stop(run, cause)
                kinds = [e["event"] for e in run.records()]
                self.assertEqual(kinds.count("closed"), 1, kinds)
                self.assertNotIn("navigate", kinds)
                self.assertNotIn("after_close", kinds)

    def test_missing_files_are_no_runtime(self):
        self.runtime(files=False)  # registered, but its folder holds nothing
        run = self.start()
        dialog = the_error_dialog(self, run.proc, run.stderr)
        self.assertEqual(windows_named(TITLE), [])
        # Closed through the window manager, not with a key: a dialog gone on the key's press never
        # gets its release, and Wine's server then holds the key down for every later dialog.
        subprocess.run(["wmctrl", "-i", "-c", dialog], check=True)
        stderr = self.assert_fatal_stop(run, told=False)  # no second dialog
        self.assertIn("Could not find the webview runtime", stderr)
        self.assertEqual(run.records(), [])  # nothing of the stand-in was loaded


if __name__ == "__main__":
    unittest.main()
