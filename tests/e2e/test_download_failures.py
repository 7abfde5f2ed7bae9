"""Downloads whose bodies are cut short: where the engine tells, the download fails and nothing of
it stays."""
import os
import time
import unittest

from harness import AppTestCase, wait_for


class CutShort(AppTestCase):
    """Bodies whose connection closes before they are whole. Where the engine tells, the download
    fails and nothing of it stays; where it does not, the file is kept as it came."""

    def kept(self, query):
        self.site.home = "downloads/cut.html"
        self.site.redirect_to = "/attachment-cut?" + query
        self.start_app().main_window()
        self.site.wait_report("loaded")
        wait_for(lambda: "/attachment-cut" in [path for path, _ in self.site.requests], what="the file")
        time.sleep(2)
        return sorted(os.listdir(self.downloads))

    # WebKitGTK 2.50 with libsoup 3.2 reports both as finished, and tells neither the bytes that
    # came over the wire nor whether the last chunk did: nothing the app sees tells them apart
    # from whole bodies.
    @unittest.expectedFailure
    def test_a_chunked_body_without_its_last_chunk_is_not_kept(self):
        self.assertEqual(self.kept("framing=chunked&name=chunked.bin"), [])

    @unittest.expectedFailure
    def test_a_compressed_body_shorter_than_announced_is_not_kept(self):
        self.assertEqual(self.kept("framing=gzip&name=gzip.bin&size=50000"), [])


if __name__ == "__main__":
    unittest.main()
