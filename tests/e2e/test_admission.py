"""Page calls from real pages through the real bridge: the product site versus the packaged pages."""
import time
import unittest

from harness import ACL, SCOPE, TITLE, AppTestCase, opened, wait_for
from test_permission_prompts import click_allow, find_prompt


class Admission(AppTestCase):
    home = "remote.html"

    def start_at(self, step):
        # The first page stores the step in the site's local storage, then remote.html runs it.
        self.site.first_home = f"step-{step}.html"
        return self.start_app()

    def test_product_site_is_refused_extension_commands_but_not_open_external(self):
        app = self.start_at("calls")
        main = app.main_window()
        r = self.site.wait_report("remote")["results"]
        self.assertEqual(r[0], {"ok": False, "value": ACL.format("plugin:shell|open")})
        self.assertEqual(r[1], {"ok": False, "value": ACL.format("plugin:window|title")})
        self.assertEqual(r[2], {"ok": True, "value": None})
        self.assertEqual(r[3], {"ok": False, "value": ACL.format("plugin:shell|execute")})
        self.assertEqual(r[4], {"ok": False, "value": ACL.format("plugin:event|emit")})
        # Admitted, and asked about: the page called without the user's input.
        click_allow(main, wait_for(lambda: find_prompt(main), what="the question for the launch"))
        wait_for(lambda: opened(self.opened_log), what="the launch")
        self.assertEqual(opened(self.opened_log), ["https://example.org/remote-external"])

    def test_packaged_page_in_main_is_admitted_to_its_grants_only(self):
        app = self.start_at("race")
        app.main_window()
        local = self.site.wait_report("local")
        self.assertTrue(local["href"].startswith("norva://localhost/admission.html"))
        got = {f"{c[0]} {c[1]}": r for c, r in zip(local["calls"], local["results"])}
        results = [(r["ok"], r["value"]) for r in local["results"]]
        self.assertEqual(results, [
            (True, TITLE),
            (True, "1.0.0"),
            (True, None),
            (False, SCOPE),
            (False, "invalid args `with` for command `open`: unknown program NoSuchBrowser"),
            (False, "invalid args `with` for command `open`: invalid type: integer `5`, expected a string"),
            (False, ACL.format("plugin:window|set_title")),
            (False, ACL.format("plugin:app|app_show")),
            (False, ACL.format("plugin:shell|execute")),
            (False, ACL.format("plugin:shell|spawn")),
            (False, ACL.format("plugin:shell|stdin_write")),
            (False, ACL.format("plugin:shell|kill")),
            (False, ACL.format("plugin:Window|title")),
            (False, ACL.format("plugin:nosuch|x")),
            (False, "Command no_such_command not found"),
            (False, SCOPE),
        ], got)
        self.assertEqual(local["pageApi"], {"ok": True, "value": None})
        self.assertEqual(sorted(local["shellApi"]), ["execute", "kill", "open", "spawn", "stdinWrite"])
        # The call the remote page sent just before it left was judged remote: never launched.
        want = {"https://example.org/local-open", "https://example.org/page-api", "https://example.org/clicked-local"}
        wait_for(lambda: set(opened(self.opened_log)) >= want, what="the launches")
        time.sleep(0.5)
        self.assertEqual(set(opened(self.opened_log)), want)
        self.assertEqual(len(app.windows()), 1, "the intercepted click opened no window")

    def test_packaged_pages_carry_the_policy_and_the_placeholder_forwards_to_the_site(self):
        app = self.start_at("placeholder")
        app.main_window()
        back = self.site.wait_report("back")
        self.assertEqual(back["href"], self.site.origin + "/")


class Events(AppTestCase):
    def test_packaged_page_listens_and_emits(self):
        self.site.first_home = "step-events.html"
        app = self.start_app()
        app.main_window()
        events = self.site.wait_report("events")
        self.assertEqual(events["got"], [{"n": 1}, 2])
        self.assertEqual(events["refusal"],
                         "invalid event name `bad name`: only alphanumeric characters, `-`, `/`, `:` and `_`")


class LocalPolicy(AppTestCase):
    def test_policy_blocks_other_origins(self):
        self.site.first_home = "to-csp.html"
        app = self.start_app()
        app.main_window()
        csp = self.site.wait_report("csp")
        self.assertEqual(csp["violations"], ["connect-src"])


if __name__ == "__main__":
    unittest.main()
