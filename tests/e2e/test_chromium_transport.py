"""The page end of the Windows web view's message channel in Chromium, the engine family of
WebView2, against a stand-in for the runtime's channel object: what a call sends, and which
answers reach it."""
import json
import shutil
import unittest

from harness import chromium_page

HOST = "pictavo.test"
PORT = 47182  # apart from the other suites' sites


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class TransportInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = chromium_page("/chromium-transport.html", PORT, HOST)

    def test_calls_go_out_as_envelopes_with_numbered_ids(self):
        self.assertTrue(self.data["isFunction"])
        self.assertEqual(self.data["errors"], [])
        sent = [json.loads(text) for text in self.data["posted"]]
        self.assertEqual(sent, [
            {"id": 1, "header": '{"cmd":"a","key":"k"}'},
            {"id": 2, "header": '{"cmd":"b","key":"k"}', "bytes": "00ff1001"},
            # JSON and bind replaced by the page after the channel started: still the same shape.
            {"id": 3, "header": '{"cmd":"c","key":"k"}'},
        ])

    def test_only_answers_to_open_calls_arrive_each_once(self):
        self.assertEqual(self.data["answers"], [
            ["first", True, '{"x":1}'],
            ["bytes", False, '"no"'],
            ["after meddling", False, "1"],
        ])


if __name__ == "__main__":
    unittest.main()
