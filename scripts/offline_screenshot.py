#!/usr/bin/env python3
"""Inside an X session: starts the app while its site cannot be reached and saves a screenshot of
the page it shows. Usage: offline_screenshot.py BUILD_DIR OUT.png"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else "build"
out = sys.argv[2] if len(sys.argv) > 2 else "offline.png"
os.environ["PICTAVO_BIN_DIR"] = os.path.join(here, "..", build, "bin")
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from harness import App, wait_for  # noqa: E402

with tempfile.TemporaryDirectory() as data:
    app = App(data)  # no test site runs: the address cannot be reached
    try:
        app.main_window()
        wait_for(lambda: "could not load" in app.error_text(), what="the failed load")
        subprocess.run(["sleep", "1"], check=True)  # let the page paint
        subprocess.run(["import", "-window", "root", out], check=True)
    finally:
        app.kill()
print(f"Saved {out}")
