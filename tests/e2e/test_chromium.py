"""The app's new-window script in Chromium, the engine family of the Windows web view, against the
same case table the app's own window runs (test_links)."""
import json
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import Site

HOST = "pictavo.test"  # a name host: Chromium maps it to the loopback test site


@unittest.skipUnless(shutil.which("chromium"), "chromium is not installed")
class NewWindowScriptInChromium(unittest.TestCase):
    def test_case_table(self):
        site = Site().start()
        try:
            with tempfile.TemporaryDirectory() as profile:
                out = subprocess.run(
                    ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={profile}", f"--host-resolver-rules=MAP {HOST} 127.0.0.1",
                     "--dump-dom", f"http://{HOST}:47180/chromium-newwindow.html"],
                    capture_output=True, text=True, timeout=120).stdout
        finally:
            site.stop()
        text = re.search(r'<pre id="out">(.*?)</pre>', out, re.S).group(1)
        data = json.loads(text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"'))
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
