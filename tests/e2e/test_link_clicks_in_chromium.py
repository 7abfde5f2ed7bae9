"""The shell extension's link-click and page API scripts in Chromium, the engine family of the
Windows web view: link clicks from a case table, set-up in documents at each stage of loading,
and the page API."""
import shutil
import unittest

from harness import chromium_page

HOST = "pictavo.test"  # a name host: Chromium maps it to the loopback test site
PORT = 47183  # a port of its own (tests/README.md lists them)
OPEN = "plugin:shell|open"
FRAME_LINK = "https://example.org/frame"


def run_page(path):
    return chromium_page(path, PORT, HOST)


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class LinkClickScriptInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = run_page("/linkclick.html")

    def test_page_finished(self):
        self.assertTrue(self.data.get("done"))
        self.assertEqual(self.data["main"]["readyState"], "loading")  # attached at DOMContentLoaded
        self.assertEqual(self.data["main"]["errors"], [])

    def test_case_table(self):
        results = self.data["results"]
        for case in self.data["cases"]:
            with self.subTest(case["name"]):
                got = results[case["name"]]
                if case["expect"] == "open":
                    self.assertTrue(got.get("prevented"), got)
                    self.assertEqual(got["invoked"], [[OPEN, {"path": case["path"]}]])
                    # Never stopped: page listeners on the body and above still see the click.
                    self.assertEqual(got["seen"], {"body": True, "document": True})
                else:
                    self.assertEqual(case["expect"], "engine")
                    self.assertFalse(got.get("prevented"), got)
                    self.assertEqual(got["invoked"], [])

    def test_refused_call_is_an_unhandled_rejection(self):
        self.assertEqual(self.data["main"]["unhandled"], ["Error: refused: https://example.org/refused"])

    def test_documents_already_loaded_attach_at_once(self):
        frames = self.data["frames"]
        for name in ("interactive", "complete"):
            with self.subTest(name):
                frame = frames[name]
                self.assertEqual(frame["readyState"], name)
                self.assertTrue(frame.get("prevented"), frame)
                self.assertEqual(frame["invoked"], [[OPEN, {"path": FRAME_LINK}]])
                self.assertEqual((frame["errors"], frame["unhandled"]), ([], []))

    def test_no_body_at_attach_means_no_handling(self):
        frame = self.data["frames"]["loading-no-body"]
        self.assertEqual(frame["readyState"], "loading")
        self.assertTrue(frame["sawBody"])  # the body came back later and the click passed through it
        self.assertFalse(frame.get("prevented"), frame)
        self.assertEqual((frame["invoked"], frame["errors"]), ([], []))

    def test_without_bridge_the_click_is_still_taken(self):
        frame = self.data["frames"]["complete-no-bridge"]
        self.assertTrue(frame.get("prevented"), frame)
        self.assertEqual(frame["errors"], [])  # nothing thrown in the handler
        self.assertEqual(len(frame["unhandled"]), 1, frame["unhandled"])
        self.assertTrue(frame["unhandled"][0].startswith("TypeError"), frame["unhandled"])

    def test_page_api(self):
        api = self.data["api"]
        self.assertEqual(api["members"], ["execute", "kill", "open", "spawn", "stdinWrite"])
        self.assertEqual(api["invoked"], [
            [OPEN, {"path": "https://example.org/", "with": "firefox"}],
            [OPEN, {"path": "mailto:someone@example.org"}],
            ["plugin:shell|execute", {"program": "ls", "args": ["-l"], "options": {"cwd": "/tmp"}}],
            ["plugin:shell|spawn", {"program": "cat", "args": [], "options": {}}],
            ["plugin:shell|stdin_write", {"pid": 7, "buffer": "hi"}],
            ["plugin:shell|kill", {"pid": 7}],
        ])
        self.assertEqual(api["returnsInvokePromise"], [True] * 6)
        self.assertEqual(api["withoutGlobal"], {"added": [], "hasGlobal": False})


if __name__ == "__main__":
    unittest.main()
