"""The app's new-window script in Chromium, the engine family of the Windows web view, against the
same case table the app's own window runs (test_off_site_links)."""
import shutil
import unittest

from harness import chromium_page

HOST = "pictavo.test"  # a name host: Chromium maps it to the loopback test site
PORT = 47184  # a port of its own (tests/README.md lists them)


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class NewWindowScriptInChromium(unittest.TestCase):
    def test_case_table(self):
        data = chromium_page("/chromium-newwindow.html", PORT, HOST)
        results = data["results"]
        for case in data["cases"]:
            got = results[case["name"]]
            case = dict(case, **case.get("chromium", {}))  # where the engines' URL parsers differ
            self.assertEqual(got["got"], case["expect"], (case["name"], got))
            want = [["open_external", {"url": case["url"]}]] if "url" in case else []
            self.assertEqual(got["invoked"], want, case["name"])
        self.assertEqual(results["no bridge"]["got"], "null")


if __name__ == "__main__":
    unittest.main()
