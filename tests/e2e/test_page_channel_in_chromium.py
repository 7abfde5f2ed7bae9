"""The page end of the Windows web view's message channel in Chromium, the engine family of
WebView2, against a stand-in for the runtime's channel object: what a call sends, and which
answers reach it. The page holds the page ends of two documents, as after a navigation."""
import json
import shutil
import unittest

from harness import chromium_page

HOST = "pictavo.test"
PORT = 47182  # a port of its own (tests/README.md lists them)


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class TransportInChromium(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = chromium_page("/chromium-transport.html", PORT, HOST)

    def test_calls_go_out_as_envelopes_with_numbered_ids_and_the_documents_token(self):
        self.assertTrue(self.data["isFunction"])
        self.assertEqual(self.data["errors"], [])
        mine, later = self.data["tokens"]
        for token in (mine, later):
            self.assertRegex(token, r"^[0-9a-f]{32}$")
        self.assertNotEqual(mine, later, "each document makes its own token")
        sent = [json.loads(text) for text in self.data["posted"]]
        self.assertEqual(sent, [
            {"id": 1, "token": mine, "header": '{"cmd":"a","key":"k"}'},
            {"id": 2, "token": mine, "header": '{"cmd":"b","key":"k"}', "bytes": "00ff1001"},
            {"id": 1, "token": later, "header": '{"cmd":"d","key":"k"}'},
            {"id": 2, "token": later, "header": '{"cmd":"e","key":"k"}'},
            # JSON and bind replaced by the page after the channel started: still the same shape.
            {"id": 3, "token": mine, "header": '{"cmd":"c","key":"k"}'},
        ])

    def test_only_answers_to_a_documents_own_open_calls_arrive_each_once(self):
        self.assertEqual(self.data["answers"], [
            ["first", True, '{"x":1}'],
            ["bytes", False, '"no"'],
            ["after meddling", False, "1"],
            ["later 1", True, '"mine"'],
            ["later 2", True, '"late"'],
        ])


if __name__ == "__main__":
    unittest.main()
