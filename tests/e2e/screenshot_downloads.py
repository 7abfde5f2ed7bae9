"""Saves a screenshot of the app on the tools page with a finished download in its panel.
Inside an X session, from the repository: scripts/xsession.sh python3 tests/e2e/screenshot_downloads.py OUT.png
(the app from build/bin, or from PICTAVO_BIN_DIR; the test site's port must be free). The app
speaks the language LANGUAGE names, as gettext reads it."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import App, client_geometry, install_download_folder, install_recording_handler, wait_for, x  # noqa: E402
from server import Site  # noqa: E402
from test_journey import PAGE, PrivateDesktop, Screen, panel  # noqa: E402


def main(out):
    site = Site().start()
    site.home = "journey/tools.html"
    data = tempfile.mkdtemp()
    desktop = PrivateDesktop(data)
    app = None
    try:
        install_recording_handler(data)
        downloads = install_download_folder(data)
        app = App(data, env=desktop.env)
        client = client_geometry(app.main_window())
        left, top, width, height = site.wait_report("ready")["rects"]["server"]
        wait_for(lambda: Screen().at(client[0] + client[2] // 2, client[1] + client[3] // 2) == PAGE,
                 what="the page to paint")
        x("xdotool", "mousemove", str(int(client[0] + left + width / 2)), str(int(client[1] + top + height / 2)),
          "click", "1")
        wait_for(lambda: os.listdir(downloads) == ["report.txt"], what="the download")
        x("xdotool", "mousemove", str(client[0] + 700), str(client[1] + 700))
        # Arabic runs right to left: the panel is in the top-left corner.
        left = os.environ.get("LANGUAGE", "").split(":")[0] == "ar"
        wait_for(lambda: panel(Screen(), client, left), what="the panel")
        time.sleep(0.5)  # the panel's fade-in
        subprocess.run(["import", "-window", "root", out], check=True)
        print(f"Saved {out}")
    finally:
        if app:
            app.kill()
        desktop.stop()
        site.stop()
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "downloads.png")
