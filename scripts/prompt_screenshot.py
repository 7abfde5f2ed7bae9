#!/usr/bin/env python3
"""Inside an X session: starts the app on the test site, lets a page ask to show notifications
and saves a screenshot of the prompt. Usage: prompt_screenshot.py BUILD_DIR OUT.png"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
build = sys.argv[1] if len(sys.argv) > 1 else "build"
out = sys.argv[2] if len(sys.argv) > 2 else "prompt.png"
os.environ["PICTAVO_BIN_DIR"] = os.path.join(here, "..", build, "bin")
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))

from harness import App, Site, wait_for  # noqa: E402
from test_permission_prompts import click, find_prompt  # noqa: E402

site = Site().start()
site.home = "prompts/notify.html"
with tempfile.TemporaryDirectory() as data:
    app = App(data)
    try:
        wid = app.main_window()
        site.wait_report("loaded")
        click(wid, 900, 600)  # the page asks in answer to a click
        wait_for(lambda: find_prompt(wid), what="the prompt")
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)  # no hover highlight
        subprocess.run(["import", "-window", "root", out], check=True)
    finally:
        app.kill()
        site.stop()
print(f"Saved {out}")
