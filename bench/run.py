#!/usr/bin/env python3
"""Pictavo Desktop benchmarks. Runs inside a private X server (scripts/xsession.sh, with openbox
maximizing every window: bench/wm) and prints a table of medians, each with its ratio to the
baseline measured in the same run.

  1. start-up: exec -> the page's own load report, and exec -> window mapped
  2. memory: PSS of each contender's whole process tree when the page has loaded
  3. page calls: the bridge's round trip and throughput against the engine's bare echo
  4. local scheme: navigations through it against the same page over HTTP; its in-process cost
  5. size of the stripped executable and of the installed files
"""
import argparse
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import network  # noqa: E402
import procs  # noqa: E402
from loopback_site import OTHER_HOST, Site  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from screen import ppm  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024
BOOTSTRAP = 2000
SETTLE_S = 2.0  # memory is sampled again this long after the load report


# ---------------------------------------------------------------- statistics

def percentile(values, p):
    """Nearest-rank percentile."""
    s = sorted(values)
    return s[max(0, math.ceil(p / 100 * len(s)) - 1)]


def bootstrap_ci(groups, statistic):
    """95% interval of `statistic` over resamples (with replacement) of `groups`."""
    rng = random.Random(1)
    draws = sorted(statistic([rng.choice(groups) for _ in groups]) for _ in range(BOOTSTRAP))
    return draws[int(0.025 * BOOTSTRAP)], draws[int(0.975 * BOOTSTRAP) - 1]


def paired_ratio(xs, bases):
    """Median of per-round ratios: each round's runs are seconds apart, so drift in the machine's
    load cancels out; with its 95% bootstrap interval over rounds."""
    pairs = list(zip(xs, bases))
    stat = lambda ps: statistics.median(x / b for x, b in ps)  # noqa: E731
    return stat(pairs), bootstrap_ci(pairs, stat)


def verdict(value, limit, ci=None, strict=False):
    """'met' when value <= limit (< when strict); says so when the interval straddles the limit."""
    text = "met" if (value < limit if strict else value <= limit) else "MISSED"
    if ci and ci[0] < limit < ci[1]:
        text += " (within noise)"
    return text


# ---------------------------------------------------------------- contenders and runs

class MapWatch:
    """Collects window maps from bench/mapwatch.cpp: (monotonic ns, pid, xid, width, height)."""

    def __init__(self, exe):
        self.proc = subprocess.Popen([exe], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("mapwatch did not start")
        self.events = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            event = tuple(int(v) for v in line.split())
            with self._lock:
                self.events.append(event)

    def first_map(self, since, pids, timeout):
        deadline = time.monotonic() + timeout
        while True:
            with self._lock:
                hit = next((e for e in self.events if e[0] >= since and e[1] in pids), None)
            if hit or time.monotonic() > deadline:
                return hit
            time.sleep(0.01)

    def stop(self):
        self.proc.kill()
        self.proc.wait()


class Contender:
    def __init__(self, key, label, argv, map_only=False):
        self.key, self.label, self.argv = key, label, argv  # argv(run_dir) -> list
        self.map_only = map_only  # shows a window and loads no page


TWO_CORES = "0,1"


def contenders(build, url, cores=None):
    """The start-up field; with `cores` (a taskset list), each held to those cores, its whole
    process tree with it."""
    app = os.path.join(build, "bin", "pictavo-desktop-testsite")
    floor = os.path.join(build, "bench-tools", "floor")
    gtk = os.path.join(build, "bench-tools", "gtk_window")
    pin = (lambda argv: lambda d: ["taskset", "-c", cores] + argv(d)) if cores else (lambda argv: argv)
    return [
        Contender("app", "Pictavo (testsite build)", pin(lambda d: [app])),
        Contender("floor", "floor: GTK + one WebKitWebView", pin(lambda d: [floor, url])),
        Contender("surf", "surf", pin(lambda d: ["surf", url])),
        Contender("chromium", "Chromium --app", pin(lambda d: [
            "chromium", f"--app={url}", "--no-sandbox", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--no-first-run", f"--user-data-dir={d}/chromium"])),
        Contender("gtk", "bare GTK 3 window, no engine", pin(lambda d: [gtk]), map_only=True),
    ]


def fresh_env(run_dir):
    """Every contender gets empty home, data, config and cache folders of its own."""
    env = dict(os.environ, NO_AT_BRIDGE="1")
    for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                     ("XDG_CACHE_HOME", "cache")):
        env[var] = os.path.join(run_dir, sub)
        os.makedirs(env[var])
    return env


class Launched:
    """One contender process with its own temporary folders; ended with its whole tree."""

    def __init__(self, contender, exclude, extra_env=None):
        self.dir = tempfile.mkdtemp(prefix=f"bench-{contender.key}-")
        self.log = open(os.path.join(self.dir, "stderr.log"), "wb")
        self.exclude = exclude
        self.env = dict(fresh_env(self.dir), **(extra_env or {}))
        self.argv = contender.argv(self.dir)
        self.t0 = time.monotonic_ns()
        self.proc = subprocess.Popen(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=self.log,
                                     start_new_session=True)

    def again(self):
        """Starts the contender a second time on the same folders; (exec time, its process)."""
        t = time.monotonic_ns()
        return t, subprocess.Popen(self.argv, env=self.env, stdout=subprocess.DEVNULL, stderr=self.log)

    def tree(self):
        return procs.tree(self.proc.pid, adopted_by=os.getpid(), exclude=self.exclude)

    def error_text(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]

    def end(self):
        procs.kill_tree(self.proc.pid, exclude=self.exclude)
        self.proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def window_size(xid):
    out = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return f"{fields.get('Width', '?').strip()}x{fields.get('Height', '?').strip()}"


def startup_run(contender, site, watch, exclude):
    site.expect_load(uuid.uuid4().hex)
    run = Launched(contender, exclude)
    try:
        if contender.map_only:
            mapped = watch.first_map(run.t0, run.tree() | {run.proc.pid}, 15)
            if not mapped:
                raise RuntimeError(f"{contender.label}: no window mapped within 15 s; stderr: {run.error_text()!r}")
            return {"request_ms": None, "load_ms": None, "map_ms": (mapped[0] - run.t0) / 1e6,
                    "window": window_size(mapped[2]), "pss_kib": None, "settled_kib": None,
                    "processes": sorted(procs.command_name(p) for p in run.tree())}
        requested, loaded = site.wait_load(60)
        if loaded is None:
            raise RuntimeError(f"{contender.label}: no load report within 60 s; stderr: {run.error_text()!r}")
        members = run.tree()  # sampled first: the figure is the memory at load
        pss = procs.pss_kib(members)
        mapped = watch.first_map(run.t0, members | {run.proc.pid}, 15)
        # Painting the first frames goes on after the load event; a second sample shows it.
        time.sleep(max(0.0, SETTLE_S - (time.monotonic_ns() - loaded) / 1e9))
        settled = procs.pss_kib(run.tree())
        return {
            "request_ms": (requested - run.t0) / 1e6,
            "load_ms": (loaded - run.t0) / 1e6,
            "map_ms": (mapped[0] - run.t0) / 1e6 if mapped else None,
            "window": window_size(mapped[2]) if mapped else "?",
            "pss_kib": pss,
            "settled_kib": settled,
            "processes": sorted(procs.command_name(p) for p in members),
        }
    finally:
        site.set_mode("idle")
        run.end()


def startup_suite(site, watch, build, rounds, log, cores=None):
    field = contenders(build, site.origin + "/", cores)
    results = {c.key: [] for c in field}
    exclude = {watch.proc.pid}
    for r in range(rounds + 1):  # round 0 warms the caches and is not counted
        for c in field:
            out = startup_run(c, site, watch, exclude)
            if r:
                results[c.key].append(out)
            nan = lambda v, scale=1: v / scale if v is not None else float("nan")  # noqa: E731
            log(f"  round {r:2d}{' (warm-up)' if not r else ''} {c.key:9s} request {nan(out['request_ms']):6.0f} ms  "
                f"load {nan(out['load_ms']):6.0f} ms  map {nan(out['map_ms']):6.0f} ms  "
                f"PSS {nan(out['pss_kib'], 1024):6.1f} MiB, {nan(out['settled_kib'], 1024):6.1f} MiB "
                f"{SETTLE_S:.0f} s later  {len(out['processes'])} processes")
            time.sleep(0.3)  # lets the previous tree's teardown finish before the next exec
    return field, results


def second_launch_suite(site, watch, build, rounds, log):
    """exec -> window mapped and exec -> page loaded: the floor, a cold start of the app, then a
    second launch while it runs (handed over to the running copy, whose new window it is), in
    each round; [(floor, cold, second)], each (map ms, load ms), and the web processes the app
    ran with its two windows."""
    app, floor = contenders(build, site.origin + "/")[:2]
    exclude = {watch.proc.pid}
    rows, web_processes = [], []
    for r in range(rounds + 1):  # round 0 warms the caches and is not counted
        # Every other round the first window has moved on to another site by the second launch: the
        # new window then gets a web process of its own (norva/guard/web_process.hpp).
        site.away = r % 2 == 1
        base = startup_run(floor, site, watch, exclude)
        site.expect_load(uuid.uuid4().hex)
        run = Launched(app, exclude)
        try:
            if site.wait_load(60)[1] is None:
                raise RuntimeError(f"no load report within 60 s; stderr: {run.error_text()!r}")
            cold_loaded = site.wait_load(0)[1]
            first = watch.first_map(run.t0, run.tree() | {run.proc.pid}, 15)
            time.sleep(SETTLE_S)
            site.expect_load(uuid.uuid4().hex)
            t, proc = run.again()
            mapped = watch.first_map(t, run.tree() | {run.proc.pid, proc.pid}, 15)
            loaded = site.wait_load(60)[1]
            if proc.wait(30) != 0 or not first or not mapped or loaded is None:
                raise RuntimeError(f"the second launch failed; stderr: {run.error_text()!r}")
            webs = sum(procs.command_name(p).startswith("WebKitWebProc") for p in run.tree())
            row = ((base["map_ms"], base["load_ms"]), ((first[0] - run.t0) / 1e6, (cold_loaded - run.t0) / 1e6),
                   ((mapped[0] - t) / 1e6, (loaded - t) / 1e6))
            if r:
                rows.append(row)
                web_processes.append(webs)
            log(f"  round {r:2d}{' (warm-up)' if not r else ''} floor: mapped {row[0][0]:4.0f} ms, loaded "
                f"{row[0][1]:4.0f} ms; cold: mapped {row[1][0]:4.0f} ms, loaded {row[1][1]:4.0f} ms; second launch: "
                f"mapped {row[2][0]:4.0f} ms, loaded {row[2][1]:4.0f} ms; {webs} web processes")
        finally:
            site.set_mode("idle")
            site.away = False
            run.end()
        time.sleep(0.3)
    return rows, web_processes


def dark_theme_frames(site, watch, build, out_dir, log, limit_s=3.0):
    """Screenshots of the app's window on a dark desktop theme, one after another from its map
    until its page has loaded and a little after: [(ms since exec, shares of white, of the
    window's colour, of black, file)]. A white or an empty (black) frame before the page has
    drawn would be a flash."""
    app = contenders(build, site.origin + "/")[0]
    dark = Contender("dark", "the app on a dark theme", app.argv)
    site.expect_load(uuid.uuid4().hex)
    site.dark = True
    run = Launched(dark, {watch.proc.pid}, extra_env={"GTK_THEME": "Adwaita:dark"})
    shots = []
    try:
        mapped = watch.first_map(run.t0, {run.proc.pid}, 15)
        if not mapped:
            raise RuntimeError(f"the app's window did not map; stderr: {run.error_text()!r}")
        end = time.monotonic_ns() + int(limit_s * 1e9)
        while time.monotonic_ns() < end:
            taken = time.monotonic_ns()
            shot = subprocess.run(["import", "-window", str(mapped[2]), "-depth", "8", "ppm:-"],
                                  capture_output=True).stdout
            if shot:
                shots.append(((taken - run.t0) / 1e6, shot))
        loaded = site.wait_load(10)[1]
    finally:
        site.set_mode("idle")
        site.dark = False
        run.end()
    os.makedirs(out_dir, exist_ok=True)
    frames = []
    for i, (at, shot) in enumerate(shots):
        pixels = ppm(shot)[2]
        count = len(pixels) // 3 or 1
        white = window = black = page = 0
        for j in range(0, len(pixels), 3 * 61):  # a sample of the pixels, spread over the window
            p = pixels[j:j + 3]
            white += p == b"\xff\xff\xff"
            window += p == WINDOW_COLOUR
            black += p == b"\0\0\0"
            page += p == PAGE_COLOUR
        sampled = max(1, (count + 60) // 61)
        name = os.path.join(out_dir, f"dark-{i:02d}-{at:05.0f}ms.png")
        subprocess.run(["convert", "ppm:-", name], input=shot, check=True)
        frames.append((at, white / sampled, window / sampled, black / sampled, name, page / sampled))
    log(f"  {len(frames)} frames; map at {(mapped[0] - run.t0) / 1e6:.0f} ms, load reported at "
        f"{(loaded - run.t0) / 1e6 if loaded else float('nan'):.0f} ms")
    return (mapped[0] - run.t0) / 1e6, (loaded - run.t0) / 1e6 if loaded else None, frames


WINDOW_COLOUR = bytes((0x35, 0x35, 0x35))  # the window's own background on Adwaita:dark (@theme_bg_color)
PAGE_COLOUR = bytes((0x20, 0x21, 0x24))  # the dark load page's own (loopback_site.py)


NETWORK_PORT = 47191  # the relay, where the network build's product site is
NETWORK_DELAYS_MS = (40, 120)  # each way


def network_suite(build, net_build, placeholder, rounds, exclude, log):
    """exec -> the page's load report, over HTTPS through a delaying relay, app against floor, in
    rounds for each delay; {delay: {key: [ms]}}."""
    authority = network.Authority()
    site = Site(NETWORK_PORT + 2, placeholder, tls=authority.server_context()).start()
    relay = network.Relay(NETWORK_PORT, NETWORK_PORT + 2)
    url = f"https://{network.HOST}:{NETWORK_PORT}/"
    field = [Contender("app", "Pictavo", lambda d: authority.wrap([os.path.join(net_build, "bin",
                                                                                "pictavo-desktop-testsite")])),
             Contender("floor", "floor", lambda d: authority.wrap([os.path.join(build, "bench-tools", "floor"), url]))]
    results = {}
    try:
        for delay in NETWORK_DELAYS_MS:
            relay.delay_s = delay / 1000
            results[delay] = {c.key: [] for c in field}
            for r in range(rounds + 1):  # round 0 warms the caches and is not counted
                for c in field:
                    site.expect_load(uuid.uuid4().hex)
                    run = Launched(c, exclude)
                    try:
                        loaded = site.wait_load(60)[1]
                        if loaded is None:
                            raise RuntimeError(f"{c.label}: no load report over the network; "
                                               f"stderr: {run.error_text()!r}")
                        if r:
                            results[delay][c.key].append((loaded - run.t0) / 1e6)
                        log(f"  {delay:3d} ms each way, round {r}: {c.key:5s} {(loaded - run.t0) / 1e6:6.0f} ms")
                    finally:
                        site.set_mode("idle")
                        run.end()
                    time.sleep(0.3)
    finally:
        relay.stop()
        site.stop()
        authority.remove()
    return results


def app_page_run(build, site, exclude, mode_setup, wait):
    """Starts the app on its product site (our "/") in the given mode and waits for the outcome."""
    mode_setup()
    run = Launched(contenders(build, site.origin + "/")[0], exclude)
    try:
        out = wait()
        if out is None:
            raise RuntimeError(f"the app's page did not finish; stderr: {run.error_text()!r}")
        return out
    finally:
        site.set_mode("idle")
        run.end()


def calls_suite(site, build, exclude):
    site.reports.clear()
    report = app_page_run(build, site, exclude, lambda: site.set_mode("calls"),
                          lambda: site.wait_report("calls", 300))
    if report.get("kind") == "error":
        raise RuntimeError("calls page: " + report["error"])
    return report


def hop_suite(site, build, exclude, pairs, cycles):
    local = "norva://localhost/"
    http = f"http://{OTHER_HOST}:{site.port}/hop.html"
    blocks = [local, http] * (pairs + 1)  # the first pair warms up
    hop = app_page_run(build, site, exclude, lambda: site.start_hops(blocks, cycles),
                       lambda: (lambda h: h if h["block"] >= len(blocks) else None)(site.wait_hops(300)))
    cycle_ms = {local: [], http: []}
    for target, arrivals in list(zip(blocks, hop["arrivals"]))[2:]:
        cycle_ms[target] += [(b - a) / 1e6 for a, b in zip(arrivals, arrivals[1:])]
    return cycle_ms[local], cycle_ms[http]


def soak_run(contender, site, exclude, navigations, calls, every, log):
    """One contender through `navigations` soak pages; memory sampled at every `every`-th:
    (navigation, host RSS, host PSS, web process PSS, tree PSS, host anonymous RSS, host shared
    memory) in KiB."""
    site.reports.clear()
    with site._cond:
        site.soak = {"calls": calls, "total": navigations, "every": every}
    site.set_mode("soak")
    run = Launched(contender, exclude)
    samples, seen, last = [], 0, navigations - 1 - (navigations - 1) % every
    try:
        while True:
            with site._cond:
                site._cond.wait_for(lambda: len(site.reports) > seen, 120)
                new, seen = site.reports[seen:], len(site.reports)
            if not new:
                raise RuntimeError(f"{contender.label}: the soak stalled; stderr: {run.error_text()!r}")
            members = run.tree()
            web = {p for p in members if procs.command_name(p).startswith("WebKitWebProc")}
            for report in new:
                if report.get("kind") != "soak":
                    continue
                samples.append((report["n"], procs.rss_kib(run.proc.pid), procs.pss_kib({run.proc.pid}),
                                procs.pss_kib(web), procs.pss_kib(members), procs.rss_kib(run.proc.pid, "RssAnon"),
                                procs.rss_kib(run.proc.pid, "RssShmem")))
                if report["n"] % (every * 10) == 0:
                    log(f"  {contender.key:5s} navigation {report['n']:5d}: host RSS {samples[-1][1] / 1024:6.1f} MiB "
                        f"(anonymous {samples[-1][5] / 1024:6.1f}, shared memory {samples[-1][6] / 1024:6.1f}), "
                        f"tree PSS {samples[-1][4] / 1024:6.1f} MiB")
                if report["n"] >= last:
                    return samples
    finally:
        site.set_mode("idle")
        run.end()


def growth(samples, column, warm_up, parts=5):
    """Growth of one memory column after the warm-up, in KiB per navigation: the least-squares
    slope through the lowest sample of each of `parts` stretches. The engine's drawing buffers
    come and go by tens of MiB; what a process keeps raises its lowest figures."""
    points = [(s[0], s[column]) for s in samples if s[0] >= warm_up]
    size = len(points) // parts
    if size < 1:
        return float("nan")
    lows = [min(points[i * size:(i + 1) * size], key=lambda p: p[1]) for i in range(parts)]
    mx = statistics.fmean(p[0] for p in lows)
    my = statistics.fmean(p[1] for p in lows)
    den = sum((x - mx) ** 2 for x, _ in lows)
    return sum((x - mx) * (y - my) for x, y in lows) / den if den else float("nan")


def soak_suite(site, build, exclude, navigations, calls, log):
    """The app with its calls, the same app without them (what the calls alone cost), and the
    floor without them (what the engine alone costs)."""
    app, floor = contenders(build, site.origin + "/")[:2]
    quiet = Contender("quiet", "the app without calls", app.argv)
    every = max(1, navigations // 100)
    return {c.key: soak_run(c, site, exclude, navigations, calls if c is app else 0, every, log)
            for c in (app, quiet, floor)}


def assets_suite(build):
    exe = os.path.join(build, "bench-tools", "assets_bench")
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.3"],
                         check=True, capture_output=True, text=True).stdout
    rows = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            rows[b["run_name"]] = (b["real_time"], b["time_unit"], b.get("items_per_second"))
    return rows


def stripped_size(path):
    with tempfile.TemporaryDirectory() as d:
        copy = os.path.join(d, os.path.basename(path))
        shutil.copy(path, copy)
        subprocess.run(["strip", "--strip-unneeded" if path.endswith(".so") else "--strip-all", copy], check=True)
        return os.path.getsize(copy)


def version(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=20)
        return (out.stdout + out.stderr).strip().splitlines()[0]
    except (OSError, subprocess.SubprocessError, IndexError):
        return "unknown"


def build_setting(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


# ---------------------------------------------------------------- the table

class Table:
    """Sections of aligned rows; each section sizes its own columns."""

    def __init__(self):
        self.sections = []

    def section(self, title):
        self.sections.append((title, []))

    def row(self, *cells):
        self.sections[-1][1].append(("row", [str(c) for c in cells]))

    def note(self, text):
        self.sections[-1][1].append(("note", text))

    def render(self):
        lines = []
        for title, rows in self.sections:
            lines += ["", title, "-" * len(title)]
            cols = max((len(c) for k, c in rows if k == "row"), default=0)
            widths = [max((len(c[i]) for k, c in rows if k == "row" and i < len(c)), default=0) for i in range(cols)]
            for kind, cells in rows:
                if kind == "note":
                    lines.append("  " + cells)
                else:
                    lines.append("  " + "  ".join(c.ljust(widths[i]) for i, c in enumerate(cells)).rstrip())
        return "\n".join(lines)


def ms(v):
    return f"{v:.0f} ms"


def times(v):
    return f"{v:.2f} x"


def interval(ci):
    return f"{ci[0]:.2f}-{ci[1]:.2f}"


# The start-up targets: (figure, peer, limit, strict). Site loaded well ahead of the bare engine
# window and ahead of Chromium's app mode; the window about as soon as a bare GTK window's; memory
# once painted as the bare engine window's.
LOAD_TARGETS = [("floor", 0.90, False), ("surf", 1.0, True), ("chromium", 1.0, True)]
MAP_TARGETS = [("gtk", 1.30, False), ("floor", 0.60, False)]
MEMORY_TARGETS = {"pss_kib": [("floor", 1.0, False), ("surf", 1.0, True), ("chromium", 1.0, True)],
                  "settled_kib": [("floor", 1.02, False), ("surf", 1.0, True), ("chromium", 1.0, True)]}


def paired(startup, key, peer, name):
    """The rounds' (key's, peer's) figures where both have one."""
    return [(a[name], b[name]) for a, b in zip(startup[key], startup[peer]) if a[name] is not None and b[name] is not None]


def startup_tables(t, field, startup, rounds, where):
    def target_rows(name, targets):
        for peer, limit, strict in targets:
            pairs = paired(startup, "app", peer, name)
            ratio, ci = paired_ratio([p[0] for p in pairs], [p[1] for p in pairs])
            rel = "<" if strict else "<="
            t.row(f"target: app {rel} {limit:.2f} x {peer}", "", "", times(ratio), interval(ci), f"{rel} {limit:.2f} x",
                  verdict(ratio, limit, ci, strict=strict))

    def timing(title, name, targets, extra=None):
        t.section(title)
        t.row("contender", "median", "p25-p75", "ratio to floor", "95% CI", "target" if targets else "", extra or "")
        for c in field:
            pairs = paired(startup, c.key, "floor", name)
            if len(pairs) < 2:
                if not c.map_only:
                    t.row(c.label, "n/a (not seen)", "", "", "", "")
                continue
            values = [p[0] for p in pairs]
            q = statistics.quantiles(values, n=4)
            ratio, ci = paired_ratio(values, [p[1] for p in pairs])
            t.row(c.label, ms(statistics.median(values)), f"{q[0]:.0f}-{q[2]:.0f} ms",
                  times(ratio) if c.key != "floor" else "1.00 x (baseline)",
                  interval(ci) if c.key != "floor" else "", "", startup[c.key][0]["window"] if extra else "")
        target_rows(name, targets)

    timing(f"1. Start-up, {where}: exec -> page's load event reported to the server ({rounds} rounds)", "load_ms",
           LOAD_TARGETS)
    t.note("ratio: median of per-round ratios (a round runs the contenders back to back); "
           "CI: 95% bootstrap over rounds")
    # Where the time goes: before the engine asks for the page, and after.
    timing("   exec -> first request for the page reaches the server", "request_ms", [])
    timing("   exec -> first window mapped (X MapNotify of its frame)", "map_ms", MAP_TARGETS, "window at load")

    def memory(title, name):
        t.section(title)
        t.row("contender", "median", "p25-p75", "ratio to floor", "95% CI", "target", "")
        for c in field:
            if c.map_only:
                continue
            pairs = paired(startup, c.key, "floor", name)
            values = [p[0] for p in pairs]
            q = statistics.quantiles(values, n=4)
            ratio, ci = paired_ratio(values, [p[1] for p in pairs])
            t.row(c.label, f"{statistics.median(values) / 1024:.1f} MiB", f"{q[0] / 1024:.1f}-{q[2] / 1024:.1f}",
                  times(ratio) if c.key != "floor" else "1.00 x (baseline)", interval(ci) if c.key != "floor" else "",
                  "", "")
        target_rows(name, MEMORY_TARGETS[name])

    memory(f"2. Memory at load, {where}: PSS of the whole process tree, sampled on the load report", "pss_kib")
    memory(f"   the same, {SETTLE_S:.0f} s after the load report (first frames painted)", "settled_kib")
    for c in field:
        names = startup[c.key][0]["processes"]
        t.note(f"{c.key} processes: " + ", ".join(f"{n} x{names.count(n)}" for n in sorted(set(names))))


def calls_table(t, calls):
    lat = calls["latency"]
    n = len(lat["invoke"])
    t.section(f"3. Page calls in the app: invoke('open_external', {{}}) against the bare norvaEcho "
              f"({n} sequential calls each)")
    t.row("measure", "invoke", "echo", "ratio", "95% CI", "target", "")
    # Latency blocks alternate (invoke, echo, ...); resampling block pairs keeps that pairing.
    size = calls["block"]
    blocks = [(lat["invoke"][i:i + size], lat["echo"][i:i + size]) for i in range(0, n, size)]

    def ratio_at(p):
        stat = lambda bs: percentile([v for b in bs for v in b[0]], p) / percentile([v for b in bs for v in b[1]], p)  # noqa: E731,E501
        return stat(blocks), bootstrap_ci(blocks, stat)

    for p in (50, 99):
        inv, echo = percentile(lat["invoke"], p), percentile(lat["echo"], p)
        ratio, ci = ratio_at(p)
        t.row(f"round trip p{p}", f"{inv * 1000:.0f} us", f"{echo * 1000:.0f} us", times(ratio), interval(ci),
              "<= 1.20 x", verdict(ratio, 1.2, ci))
    rate = {k: c / m * 1000 for k, (c, m) in calls["throughput"].items()}
    t.row(f"sustained calls, {calls['window']} in flight", f"{rate['invoke']:.0f} /s", f"{rate['echo']:.0f} /s",
          times(rate["invoke"] / rate["echo"]), "", "", "")
    bi, be = calls["burst"]["invoke"], calls["burst"]["echo"]
    t.row("10,000 sent at once: settled", f"{bi['settled']} of {bi['sent']}", f"{be['settled']} of {be['sent']}",
          "", "", "all settle", "met" if bi["sent"] == 10000 and bi["settled"] == bi["sent"] else "MISSED")
    t.row("10,000 sent at once: lost", str(bi["lost"]), str(be["lost"]), "", "", "", "")
    t.row("10,000 sent at once: all settled after", ms(bi["ms"]), ms(be["ms"]), times(bi["ms"] / be["ms"]), "", "", "")
    t.note(f"invoke answers in the burst: {bi['fulfilled']} resolved, {bi['rejected']} rejected: "
           + "; ".join(f"{c} x {text!r}" for text, c in bi["rejections"].items()))
    t.note(f"page clock: cross-origin isolated = {calls['isolated']} (20 us resolution; 1 ms otherwise)")


def local_table(t, hops, gbench, cycles):
    local, http = hops
    t.section("4. Local scheme")
    t.row("measure", "local scheme", "HTTP copy", "ratio", "")
    lm, hm = statistics.median(local), statistics.median(http)
    t.row("site -> placeholder -> site, median", ms(lm), ms(hm), times(lm / hm), "")
    t.row("  round trips per second", f"{1000 / lm:.1f} /s", f"{1000 / hm:.1f} /s", "", "")
    t.note(f"{len(local)} round trips each, blocks of {cycles} alternating, in one app window: the site's page")
    t.note(f"navigates to the placeholder (norva://localhost/, or the same bytes over HTTP from {OTHER_HOST}, another")
    t.note("site to the engine as the local scheme is), whose refresh brings it back")
    t.row("in-process (Google Benchmark, shipping assets)", "median", "per second", "", "")
    for name, (real, unit, ips) in gbench.items():
        t.row(f"  {name}", f"{real:.0f} {unit}", f"{ips / 1000:.0f} k/s" if ips else "", "", "")


def soak_table(t, soak, navigations, calls):
    warm_up = navigations // 5
    t.section(f"6. Soak: {navigations:,} navigations, {calls} page calls on each of the app's "
              f"({navigations * calls:,} calls); growth after the first {warm_up:,}")
    t.row("growth per 1,000 navigations", "app", "app, no calls", "floor, no calls", "the calls' own, per 100,000",
          "target", "")
    per_k = lambda key, col: growth(soak[key], col, warm_up) * 1000 / 1024  # noqa: E731  MiB per 1,000 navs
    for col, name in ((5, "host anonymous RSS (its heap)"), (1, "host RSS (with drawing buffers)"),
                      (3, "web process PSS"), (4, "tree PSS")):
        app, quiet, floor = per_k("app", col), per_k("quiet", col), per_k("floor", col)
        own = (app - quiet) * 100 / calls  # MiB per 100,000 calls
        target, met = "", ""
        if col == 5:
            target, met = "< 1 MiB", "met" if own < 1 else "MISSED"
        elif col == 4:
            target, met = "app <= floor", "met" if app <= floor + 1 else "MISSED"
        t.row(name, f"{app:+.2f} MiB", f"{quiet:+.2f} MiB", f"{floor:+.2f} MiB", f"{own:+.2f} MiB", target, met)
    for key in ("app", "quiet", "floor"):
        first = next(s for s in soak[key] if s[0] >= warm_up)
        last = soak[key][-1]
        t.note(f"{key}: host anonymous RSS {first[5] / 1024:.1f} -> {last[5] / 1024:.1f} MiB, tree PSS "
               f"{first[4] / 1024:.1f} -> {last[4] / 1024:.1f} MiB (navigation {first[0]:,} -> {last[0]:,})")
    t.note("each page's calls: open_external with no address (argument error), with an address outside the")
    t.note("open scope (refused on the task pool), a command not granted to the site, an unknown command;")
    t.note("then a canvas drawn and read, then the next navigation; growth: the least-squares slope through")
    t.note("the lowest sample of each fifth of the run after the warm-up: the drawing buffers the host shares")
    t.note("with the web process come and go by tens of MiB (RssShmem); its own memory is its anonymous RSS")


def second_launch_table(t, rows, web_processes):
    t.section(f"7. Cold start and a second launch while the app runs, against the floor ({len(rows)} rounds)")
    t.row("exec ->", "floor", "cold start", "second launch", "ratio", "95% CI", "target", "")
    col = lambda k, i, rs=rows: [r[k][i] for r in rs]  # noqa: E731
    for i, name in ((0, "window mapped"), (1, "page's load event")):
        medians = [ms(statistics.median(col(k, i))) for k in range(3)]
        for k, against, what, limit in ((1, 0, "cold / floor", (0.6, 1.0)[i]), (2, 1, "second / cold", (0.25, 0.35)[i]),
                                        (2, 0, "second / floor", None)):
            ratio, ci = paired_ratio(col(k, i), col(against, i))
            t.row(f"{name}: {what}", *(medians if what == "cold / floor" else ("", "", "")), times(ratio),
                  interval(ci), f"<= {limit:.2f} x" if limit else "", verdict(ratio, limit, ci) if limit else "")
        for webs, how in ((1, "joined the first window's web process"), (2, "in a web process of its own")):
            some = [r for r, w in zip(rows, web_processes) if w == webs]
            if len(some) >= 2:
                ratio, ci = paired_ratio(col(2, i, some), col(1, i, some))
                t.row(f"  {how} ({len(some)} rounds)", "", "", ms(statistics.median(col(2, i, some))), times(ratio),
                      interval(ci), f"<= {(0.25, 0.35)[i]:.2f} x", verdict(ratio, (0.25, 0.35)[i], ci))
    t.note("a second launch hands itself over to the running copy before it loads GTK or the engine; the")
    t.note("running copy opens the window. Every other round the first window is on another site by then,")
    t.note("so the new window gets a web process of its own; otherwise it may join the first's")


def before(dark):
    """The dark-theme frames taken before the page's load event."""
    mapped, loaded, frames = dark
    return [f for f in frames if loaded is None or f[0] < loaded]


def dark_theme_table(t, dark):
    mapped, loaded, frames = dark
    t.section("9. The window on a dark desktop theme (GTK_THEME=Adwaita:dark), frame by frame")
    t.row("ms since exec", "white", "window colour", "black (empty)", "the page's dark", "screenshot")
    for at, white, window, black, name, page in frames:
        t.row(f"{at:.0f}", f"{white:.0%}", f"{window:.0%}", f"{black:.0%}", f"{page:.0%}", os.path.relpath(name, ROOT))
    t.note(f"window mapped at {mapped:.0f} ms; the page's load event reported at "
           f"{loaded:.0f} ms" if loaded else "no load report")
    t.note("the page has a dark background of its own here: any white frame would be a flash")


def network_table(t, results):
    t.section("8. Over a network: exec -> page's load event, HTTPS through a delaying relay on loopback")
    t.row("delay each way", "app", "floor", "ratio", "95% CI", "target", "")
    for delay, by in results.items():
        ratio, ci = paired_ratio(by["app"], by["floor"])
        t.row(f"{delay} ms (round trip {2 * delay} ms)", ms(statistics.median(by["app"])),
              ms(statistics.median(by["floor"])), times(ratio), interval(ci), "<= 1.05 x", verdict(ratio, 1.05, ci))
    t.note(f"https://{network.HOST}: a certificate authority made for the run, trusted and the name resolved to")
    t.note("loopback only in each contender's own mount namespace; every byte held back in each direction")


def size_table(t, sizes):
    t.section("5. Size")
    t.row("measure", "bytes", "MiB", "target", "")
    exe = sizes["exe"] + sizes["engine"]
    t.row("Linux: stripped executable + its engine module (pictavo-desktop, pictavo-desktop-engine.so)", f"{exe:,}",
          f"{exe / MIB:.2f}", "< 2 MiB", "met" if exe < 2 * MIB else "MISSED")
    t.row("  of which the executable that hands over", f"{sizes['exe']:,}", f"{sizes['exe'] / MIB:.2f}", "", "")
    both = exe + sizes["ext"]
    t.row("Linux: installed (executable + module + libnorva-webext.so)", f"{both:,}", f"{both / MIB:.2f}", "", "")
    for key, name in (("win_exe", "Windows: executable (pictavo-desktop.exe, stripped)"),
                      ("win_installer", "Windows: installer")):
        size = sizes.get(key)
        t.row(name, f"{size:,}" if size else "n/a (no Windows build)", f"{size / MIB:.2f}" if size else "", "", "")


def windows_sizes(win_build):
    """The Windows executable and installer of a cross build, when there is one."""
    sizes = {}
    exe = os.path.join(win_build, "bin", "pictavo-desktop.exe")
    if os.path.exists(exe):
        sizes["win_exe"] = os.path.getsize(exe)
    installers = sorted(f for f in os.listdir(win_build) if f.endswith("-setup.exe")) if os.path.isdir(win_build) else []
    if installers:
        sizes["win_installer"] = os.path.getsize(os.path.join(win_build, installers[-1]))
    return sizes


README_BEGIN = "<!-- make bench writes the figures below -->"
README_END = "<!-- end of the figures -->"


def start_up_core_counts():
    """(label, taskset list or None): two cores, then all this run may use."""
    return [("2 cores", TWO_CORES), (f"{len(os.sched_getaffinity(0))} cores", None)]


def readme_figures(startups, calls, hops, gbench, sizes, soak, second, net, dark, args):
    """The README's table of figures, from this run."""
    def startup_rows(where, startup):
        def vs(name, peers):
            parts = []
            for peer, first in zip(peers, (True, False, False)):
                pairs = paired(startup, "app", peer, name)
                ratio, ci = paired_ratio([p[0] for p in pairs], [p[1] for p in pairs])
                parts.append(f"{ratio:.2f} × {peer}" + (f" (95 % CI {ci[0]:.2f}–{ci[1]:.2f})" if first else ""))
            return "; ".join(parts)

        median = lambda name: statistics.median(r[name] for r in startup["app"] if r[name] is not None)  # noqa: E731
        return [
            (f"{where}: exec → site loaded", ms(median("load_ms")), vs("load_ms", ("floor", "chromium", "surf"))),
            (f"{where}: exec → window mapped", ms(median("map_ms")), vs("map_ms", ("gtk", "floor", "chromium"))),
            (f"{where}: PSS at load", f"{median('pss_kib') / 1024:.1f} MiB", vs("pss_kib", ("floor", "chromium", "surf"))),
            (f"{where}: PSS 2 s after load", f"{median('settled_kib') / 1024:.1f} MiB",
             vs("settled_kib", ("floor", "chromium", "surf"))),
        ]

    lat, bi = calls["latency"], calls["burst"]["invoke"]
    rate = {k: c / m * 1000 for k, (c, m) in calls["throughput"].items()}
    local, http = hops
    lookup = gbench.get("lookup_and_decompress")
    warm_up = args.soak_navigations // 5
    per_k = lambda key, col: growth(soak[key], col, warm_up) * 1000 / 1024  # noqa: E731
    own = (per_k("app", 5) - per_k("quiet", 5)) * 100 / args.soak_calls
    rows_2, webs_2 = second
    col = lambda k, i: [r[k][i] for r in rows_2]  # noqa: E731

    def second_vs(i):
        cold_ratio, cold_ci = paired_ratio(col(2, i), col(1, i))
        floor_ratio, floor_ci = paired_ratio(col(2, i), col(0, i))
        return (f"{cold_ratio:.2f} × a cold start (95 % CI {cold_ci[0]:.2f}–{cold_ci[1]:.2f}); "
                f"{floor_ratio:.2f} × floor (95 % CI {floor_ci[0]:.2f}–{floor_ci[1]:.2f})")
    win = lambda key: f"{sizes[key] / MIB:.2f} MiB" if key in sizes else "n/a (no Windows build)"  # noqa: E731
    rows = [
        *[row for where, startup in startups.items() for row in startup_rows(where, startup)],
        ("page call round trip, p50 / p99",
         f"{percentile(lat['invoke'], 50) * 1000:.0f} µs / {percentile(lat['invoke'], 99) * 1000:.0f} µs",
         f"{percentile(lat['invoke'], 50) / percentile(lat['echo'], 50):.2f} × / "
         f"{percentile(lat['invoke'], 99) / percentile(lat['echo'], 99):.2f} × the bare script-message echo"),
        (f"sustained calls, {calls['window']} in flight", f"{rate['invoke']:,.0f} /s",
         f"{rate['invoke'] / rate['echo']:.2f} × the echo"),
        ("10,000 calls at once", f"{bi['settled']:,} settled, {bi['lost']} lost",
         f"{bi['ms'] / calls['burst']['echo']['ms']:.2f} × the echo's time"),
        ("local scheme, site → placeholder → site", ms(statistics.median(local)),
         f"{statistics.median(local) / statistics.median(http):.2f} × the same page over loopback HTTP"),
        ("one lookup + decompression", f"{lookup[0] / 1000:.1f} µs" if lookup else "n/a", "—"),
        (f"soak: the host's own memory (anonymous RSS), growth per 1,000 navigations of {args.soak_calls} calls",
         f"{per_k('app', 5):+.2f} MiB",
         f"{per_k('quiet', 5):+.2f} MiB without the calls; {per_k('floor', 5):+.2f} MiB the floor; "
         f"the calls' own: {own:+.2f} MiB per 100,000 calls"),
        ("soak: tree PSS growth per 1,000 navigations", f"{per_k('app', 4):+.2f} MiB",
         f"{per_k('floor', 4):+.2f} MiB the floor"),
        ("second launch while running: exec → its window mapped", ms(statistics.median(col(2, 0))), second_vs(0)),
        ("second launch while running: exec → its page loaded", ms(statistics.median(col(2, 1))),
         second_vs(1) + "; " + "; ".join(
             f"{paired_ratio(*[[r[k][1] for r, w in zip(rows_2, webs_2) if w == n] for k in (2, 1)])[0]:.2f} × "
             f"a cold start {how}" for n, how in ((1, "joining the first window's web process"),
                                                  (2, "in a web process of its own"))
             if sum(w == n for w in webs_2) >= 2)),
        *[(f"over a network, {delay} ms each way: exec → site loaded", ms(statistics.median(by_key["app"])),
           f"{paired_ratio(by_key['app'], by_key['floor'])[0]:.2f} × floor (HTTPS, a relay delaying every byte)")
          for delay, by_key in net.items()],
        ("stripped Linux executable and its engine module", f"{(sizes['exe'] + sizes['engine']) / MIB:.2f} MiB",
         f"{sizes['exe'] / MIB:.2f} MiB the executable alone; "
         f"{(sizes['exe'] + sizes['engine'] + sizes['ext']) / MIB:.2f} MiB with the web-process extension"),
        ("Windows executable / installer", f"{win('win_exe')} / {win('win_installer')}", "—"),
        ("dark desktop theme: frames from map to load", f"{len(before(dark))} screenshots",
         f"{sum(f[1] > 0.05 for f in before(dark))} with white, {sum(f[3] > 0.05 for f in before(dark))} "
         "with an empty (black) window; the rest in the window's colour (`build-bench/report/`)"),
    ]
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    lines = [README_BEGIN,
             f"Run {time.strftime('%Y-%m-%d')} by `make bench` on {len(os.sched_getaffinity(0))} cores ({cpu}), "
             f"WebKitGTK {version(['pkg-config', '--modversion', 'webkit2gtk-4.1'])}, {args.rounds} start-up rounds "
             f"at each core count (the contenders held to two cores with `taskset`, then on all):",
             "", "| Figure | App | Against |", "|---|---|---|"]
    lines += [f"| {a} | {b} | {c} |" for a, b, c in rows]
    lines.append(README_END)
    return "\n".join(lines)


def write_readme(path, figures):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        sys.exit(f"bench: {path} has no figures block to replace")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:begin] + figures + text[end + len(README_END):])


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--rounds", type=int, default=15, help="counted start-up rounds (after one warm-up)")
    parser.add_argument("--hop-pairs", type=int, default=4, help="counted block pairs of the navigation loop")
    parser.add_argument("--hop-cycles", type=int, default=25, help="navigation cycles in each block")
    parser.add_argument("--soak-navigations", type=int, default=1000, help="navigations of the soak")
    parser.add_argument("--soak-calls", type=int, default=200, help="page calls in each navigation of the soak")
    parser.add_argument("--network-build", help="a build whose test origin is "  # default: BUILD/network
                        f"https://{network.HOST}:{NETWORK_PORT} (the network figures)")
    parser.add_argument("--network-rounds", type=int, default=5, help="counted rounds for each delay")
    parser.add_argument("--second-rounds", type=int, default=8, help="counted rounds of the second launch")
    parser.add_argument("--only", choices=["startup", "soak", "second", "network", "dark"], help="run one suite alone")
    parser.add_argument("--report-dir", default=os.path.join(ROOT, "build-bench", "report"),
                        help="where the dark-theme screenshots go")
    parser.add_argument("--windows", default=os.path.join(ROOT, "build-windows"),
                        help="the Windows cross build whose sizes are reported")
    parser.add_argument("--readme", help="rewrite this file's block of figures with this run's")
    args = parser.parse_args()
    if args.rounds < 10:
        parser.error("at least 10 counted rounds")
    started, load_at_start = time.monotonic(), os.getloadavg()[0]
    log = lambda text: print(text, file=sys.stderr, flush=True)  # noqa: E731

    # The site must answer where the testsite build looks for its product site.
    origin = build_setting(args.build, "PICTAVO_TEST_ORIGIN") or ""
    if not origin.startswith("http://127.0.0.1:"):
        sys.exit(f"bench: {args.build} must be built with -DPICTAVO_TEST_ORIGIN=http://127.0.0.1:PORT")
    if build_setting(args.build, "NORVA_BENCH_ECHO") != "ON":
        sys.exit(f"bench: {args.build} must be built with -DNORVA_BENCH_ECHO=ON")
    args.network_build = args.network_build or os.path.join(args.build, "network")
    if build_setting(args.network_build, "PICTAVO_TEST_ORIGIN") != f"https://{network.HOST}:{NETWORK_PORT}":
        sys.exit(f"bench: {args.network_build} must be built with "
                 f"-DPICTAVO_TEST_ORIGIN=https://{network.HOST}:{NETWORK_PORT}")

    procs.become_subreaper()
    placeholder_path = os.path.join(args.build, "desktop", "pictavo-desktop-testsite-frontend", "index.html")
    with open(placeholder_path, "rb") as f:
        placeholder = f.read()
    site = Site(int(origin.rstrip("/").rsplit(":", 1)[1]), placeholder).start()
    watch = MapWatch(os.path.join(args.build, "bench-tools", "mapwatch"))
    exclude = {watch.proc.pid}
    if args.only:
        t = Table()
        try:
            if args.only == "network":
                network_table(t, network_suite(args.build, args.network_build, placeholder, args.network_rounds,
                                               exclude, log))
            elif args.only == "soak":
                soak_table(t, soak_suite(site, args.build, exclude, args.soak_navigations, args.soak_calls, log),
                           args.soak_navigations, args.soak_calls)
            elif args.only == "startup":
                for where, cores in start_up_core_counts():
                    startup_tables(t, *startup_suite(site, watch, args.build, args.rounds, log, cores), args.rounds,
                                   where)
            elif args.only == "dark":
                dark_theme_table(t, dark_theme_frames(site, watch, args.build, args.report_dir, log))
            else:
                second_launch_table(t, *second_launch_suite(site, watch, args.build, args.second_rounds, log))
        finally:
            watch.stop()
            site.stop()
        print(t.render())
        return
    try:
        startups, fields = {}, {}
        for where, cores in start_up_core_counts():
            log(f"1+2. start-up and memory, {where}: 1 warm-up round + {args.rounds} counted, contenders alternating")
            fields[where], startups[where] = startup_suite(site, watch, args.build, args.rounds, log, cores)
        log("3. page calls")
        calls = calls_suite(site, args.build, exclude)
        log("4. local scheme: navigation loop, then the in-process cost")
        hops = hop_suite(site, args.build, exclude, args.hop_pairs, args.hop_cycles)
        gbench = assets_suite(args.build)
        log("8. over a network")
        net = network_suite(args.build, args.network_build, placeholder, args.network_rounds, exclude, log)
        log("7. a second launch while the app runs")
        second = second_launch_suite(site, watch, args.build, args.second_rounds, log)
        log("9. the window on a dark theme, frame by frame")
        dark = dark_theme_frames(site, watch, args.build, args.report_dir, log)
        log(f"6. soak: {args.soak_navigations} navigations, app then floor")
        soak = soak_suite(site, args.build, exclude, args.soak_navigations, args.soak_calls, log)
    finally:
        watch.stop()
        site.stop()
    sizes = {
        "exe": stripped_size(os.path.join(args.build, "bin", "pictavo-desktop")),
        "engine": stripped_size(os.path.join(args.build, "bin", "pictavo-desktop-engine.so")),
        "ext": stripped_size(os.path.join(args.build, "bin", "norva-webext", "libnorva-webext.so")),
        **windows_sizes(args.windows),
    }

    t = Table()
    for where, startup in startups.items():
        startup_tables(t, fields[where], startup, args.rounds, where)
    calls_table(t, calls)
    local_table(t, hops, gbench, args.hop_cycles)
    size_table(t, sizes)
    soak_table(t, soak, args.soak_navigations, args.soak_calls)
    second_launch_table(t, *second)
    network_table(t, net)
    dark_theme_table(t, dark)

    print("Pictavo Desktop benchmarks")
    print(f"  engines: WebKitGTK {version(['pkg-config', '--modversion', 'webkit2gtk-4.1'])}; "
          f"{version(['surf', '-v']).split(',')[0]}; {version(['chromium', '--version'])}")
    print(f"  machine: {len(os.sched_getaffinity(0))} cores, load average {load_at_start:.2f} at start; "
          f"Xvfb {os.environ.get('DISPLAY', '?')} with openbox maximizing every window")
    print(t.render())
    print(f"\nbenchmark wall time: {time.monotonic() - started:.0f} s")
    if args.readme:
        write_readme(args.readme, readme_figures(startups, calls, hops, gbench, sizes, soak, second, net, dark, args))
        print(f"figures written to {args.readme}")


if __name__ == "__main__":
    main()
