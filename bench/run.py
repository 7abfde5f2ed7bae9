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
import procs  # noqa: E402
from loopback_site import OTHER_HOST, Site  # noqa: E402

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
    def __init__(self, key, label, argv):
        self.key, self.label, self.argv = key, label, argv  # argv(run_dir) -> list


def contenders(build, url):
    app = os.path.join(build, "bin", "pictavo-desktop-testsite")
    floor = os.path.join(build, "bench-tools", "floor")
    return [
        Contender("app", "Pictavo (testsite build)", lambda d: [app]),
        Contender("floor", "floor: GTK + one WebKitWebView", lambda d: [floor, url]),
        Contender("surf", "surf", lambda d: ["surf", url]),
        Contender("chromium", "Chromium --app", lambda d: [
            "chromium", f"--app={url}", "--no-sandbox", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--no-first-run", f"--user-data-dir={d}/chromium"]),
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

    def __init__(self, contender, exclude):
        self.dir = tempfile.mkdtemp(prefix=f"bench-{contender.key}-")
        self.log = open(os.path.join(self.dir, "stderr.log"), "wb")
        self.exclude = exclude
        env = fresh_env(self.dir)
        argv = contender.argv(self.dir)
        self.t0 = time.monotonic_ns()
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=self.log,
                                     start_new_session=True)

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


def startup_suite(site, watch, build, rounds, log):
    field = contenders(build, site.origin + "/")
    results = {c.key: [] for c in field}
    exclude = {watch.proc.pid}
    for r in range(rounds + 1):  # round 0 warms the caches and is not counted
        for c in field:
            out = startup_run(c, site, watch, exclude)
            if r:
                results[c.key].append(out)
            map_ms = out["map_ms"] if out["map_ms"] is not None else float("nan")
            log(f"  round {r:2d}{' (warm-up)' if not r else ''} {c.key:9s} request {out['request_ms']:6.0f} ms  "
                f"load {out['load_ms']:6.0f} ms  map {map_ms:6.0f} ms  PSS {out['pss_kib'] / 1024:6.1f} MiB, "
                f"{out['settled_kib'] / 1024:6.1f} MiB {SETTLE_S:.0f} s later  "
                f"{len(out['processes'])} processes")
            time.sleep(0.3)  # lets the previous tree's teardown finish before the next exec
    return field, results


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


def startup_tables(t, field, startup, rounds):
    by = lambda key, name: [r[name] for r in startup[key]]  # noqa: E731

    def timing(title, name, targets):
        t.section(title)
        t.row("contender", "median", "p25-p75", "ratio to floor", "95% CI", "target" if targets else "", "")
        for c in field:
            values = by(c.key, name)
            q = statistics.quantiles(values, n=4)
            ratio, ci = paired_ratio(values, by("floor", name))
            t.row(c.label, ms(statistics.median(values)), f"{q[0]:.0f}-{q[2]:.0f} ms",
                  times(ratio) if c.key != "floor" else "1.00 x (baseline)",
                  interval(ci) if c.key != "floor" else "", "", "")
        for peer, limit in targets:
            ratio, ci = paired_ratio(by("app", name), by(peer, name))
            rel = "<" if peer != "floor" else "<="
            t.row(f"target: app {rel} {limit:.2f} x {peer}", "", "", times(ratio), interval(ci), f"{rel} {limit:.2f} x",
                  verdict(ratio, limit, ci, strict=peer != "floor"))

    peers = [("floor", 1.05), ("surf", 1.0), ("chromium", 1.0)]
    timing(f"1. Start-up: exec -> page's load event reported to the server ({rounds} rounds)", "load_ms", peers)
    t.note("ratio: median of per-round ratios (a round runs the four contenders back to back); "
           "CI: 95% bootstrap over rounds")
    # Where the time goes: before the engine asks for the page, and after.
    timing("   exec -> first request for the page reaches the server", "request_ms", [])
    t.section("   exec -> first window mapped (X MapNotify of its frame)")
    t.row("contender", "median", "p25-p75", "ratio to floor", "95% CI", "window at load")
    for c in field:
        pairs = [(r["map_ms"], f["map_ms"]) for r, f in zip(startup[c.key], startup["floor"])
                 if r["map_ms"] is not None and f["map_ms"] is not None]
        if len(pairs) < 2:
            t.row(c.label, "n/a (no map seen)", "", "", "", "")
            continue
        maps = [p[0] for p in pairs]
        q = statistics.quantiles(maps, n=4)
        ratio, ci = paired_ratio(maps, [p[1] for p in pairs])
        t.row(c.label, ms(statistics.median(maps)), f"{q[0]:.0f}-{q[2]:.0f} ms",
              times(ratio) if c.key != "floor" else "1.00 x (baseline)", interval(ci) if c.key != "floor" else "",
              startup[c.key][0]["window"])

    def memory(title, name):
        t.section(title)
        t.row("contender", "median", "p25-p75", "ratio to floor", "95% CI", "target", "")
        for c in field:
            values = by(c.key, name)
            q = statistics.quantiles(values, n=4)
            ratio, ci = paired_ratio(values, by("floor", name))
            t.row(c.label, f"{statistics.median(values) / 1024:.1f} MiB", f"{q[0] / 1024:.1f}-{q[2] / 1024:.1f}",
                  times(ratio) if c.key != "floor" else "1.00 x (baseline)", interval(ci) if c.key != "floor" else "",
                  "", "")
        for peer, limit in peers:
            ratio, ci = paired_ratio(by("app", name), by(peer, name))
            rel = "<" if peer != "floor" else "<="
            t.row(f"target: app {rel} {limit:.2f} x {peer}", "", "", times(ratio), interval(ci),
                  f"{rel} {limit:.2f} x", verdict(ratio, limit, ci, strict=peer != "floor"))

    memory("2. Memory at load: PSS of the whole process tree, sampled on the load report", "pss_kib")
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


def size_table(t, sizes):
    t.section("5. Size")
    t.row("measure", "bytes", "MiB", "target", "")
    t.row("Linux: stripped executable (pictavo-desktop)", f"{sizes['exe']:,}", f"{sizes['exe'] / MIB:.2f}",
          "< 2 MiB", "met" if sizes["exe"] < 2 * MIB else "MISSED")
    both = sizes["exe"] + sizes["ext"]
    t.row("Linux: installed (executable + libnorva-webext.so)", f"{both:,}", f"{both / MIB:.2f}", "", "")
    t.row("Windows", "n/a (no Windows build yet)", "", "", "")


# ---------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--rounds", type=int, default=15, help="counted start-up rounds (after one warm-up)")
    parser.add_argument("--hop-pairs", type=int, default=4, help="counted block pairs of the navigation loop")
    parser.add_argument("--hop-cycles", type=int, default=25, help="navigation cycles in each block")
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

    procs.become_subreaper()
    placeholder_path = os.path.join(args.build, "desktop", "pictavo-desktop-testsite-frontend", "index.html")
    with open(placeholder_path, "rb") as f:
        site = Site(int(origin.rstrip("/").rsplit(":", 1)[1]), f.read()).start()
    watch = MapWatch(os.path.join(args.build, "bench-tools", "mapwatch"))
    exclude = {watch.proc.pid}
    try:
        log(f"1+2. start-up and memory: 1 warm-up round + {args.rounds} counted, contenders alternating")
        field, startup = startup_suite(site, watch, args.build, args.rounds, log)
        log("3. page calls")
        calls = calls_suite(site, args.build, exclude)
        log("4. local scheme: navigation loop, then the in-process cost")
        hops = hop_suite(site, args.build, exclude, args.hop_pairs, args.hop_cycles)
        gbench = assets_suite(args.build)
    finally:
        watch.stop()
        site.stop()
    sizes = {
        "exe": stripped_size(os.path.join(args.build, "bin", "pictavo-desktop")),
        "ext": stripped_size(os.path.join(args.build, "bin", "norva-webext", "libnorva-webext.so")),
    }

    t = Table()
    startup_tables(t, field, startup, args.rounds)
    calls_table(t, calls)
    local_table(t, hops, gbench, args.hop_cycles)
    size_table(t, sizes)

    print("Pictavo Desktop benchmarks")
    print(f"  engines: WebKitGTK {version(['pkg-config', '--modversion', 'webkit2gtk-4.1'])}; "
          f"{version(['surf', '-v']).split(',')[0]}; {version(['chromium', '--version'])}")
    print(f"  machine: {os.cpu_count()} cores, load average {load_at_start:.2f} at start; "
          f"Xvfb {os.environ.get('DISPLAY', '?')} with openbox maximizing every window")
    print(t.render())
    print(f"\nbenchmark wall time: {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
