#!/usr/bin/env python3
"""Where a cold start's time goes, process by process: each start-up contender under
`strace -f` (execve, openat and connect only, filtered in the kernel), with the window's map from
mapwatch and the page's first request and load report from the loopback site, all as milliseconds
since the contender's exec. Medians of --runs runs; strace slows each traced call a little, so the
figures run a few per cent above `make bench`'s and only their order and gaps are the point.
Runs inside scripts/xsession.sh, like run.py:

  python3 bench/timeline.py --build build-bench [--cores 0,1] [--runs 5]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import procs  # noqa: E402
import run as bench  # noqa: E402
from loopback_site import Site  # noqa: E402

LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)$")


def role(argv_text):
    """The process an execve starts, by its program and arguments."""
    for name, what in (("WebKitNetworkProcess", "network process"), ("WebKitWebProcess", "web process"),
                       ("--type=renderer", "web process"), ("--utility-sub-type=network", "network process"),
                       ("--type=gpu-process", "GPU process"), ("--type=zygote", "zygote")):
        if name in argv_text:
            return what
    return None


def events(trace_path, port):
    """(real time in s, what) for the milestones in one strace log."""
    first, seen, out, roles = None, set(), [], {}

    def once(key, t, what):
        if key not in seen:
            seen.add(key)
            out.append((t, what))

    with open(trace_path, errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            pid, t, call, args = int(m[1]), float(m[2]), m[3], m[4]
            if call == "execve" and "= -1" not in args:
                if first is None:
                    first = t
                    once("exec", t, "exec (under strace)")
                    continue
                r = role(args)
                if r:
                    roles[pid] = r
                    once(("exec", r), t, f"{r} exec")
                continue
            if first is None:
                continue
            who = roles.get(pid, "main")
            if call == "openat" and "= -1" not in args:
                for lib, what in (("libgtk-3.so", "GTK's libraries"), ("-engine.so", "the engine module"),
                                  ("libwebkit2gtk-4.1.so", "WebKitGTK's libraries"),
                                  ("libnorva-webext.so", "our web-process extension")):
                    if lib in args:
                        once((who, lib), t, f"{who}: opens {what}")
            elif call == "connect" and "= -1" not in args.rsplit(")", 1)[-1]:
                if ".X11-unix" in args:
                    once((who, "x"), t, f"{who}: connects to the X server")
                elif f"htons({port})" in args:
                    once((who, "site"), t, f"{who}: connects to the site")
    return out


def traced_run(contender, site, watch, port):
    site.expect_load(uuid.uuid4().hex)
    trace = tempfile.NamedTemporaryFile(prefix="timeline-", suffix=".strace", delete=False).name
    wrapped = bench.Contender(contender.key, contender.label,
                              lambda d: ["strace", "-f", "--seccomp-bpf", "-ttt", "-qq", "-e", "trace=execve,openat,connect",
                                         "-e", "signal=none", "-o", trace] + contender.argv(d), contender.map_only)
    real0, mono_at_real0 = time.time(), time.monotonic_ns()
    launched = bench.Launched(wrapped, {watch.proc.pid})
    mono0 = launched.t0  # just before the exec of strace
    try:
        if contender.map_only:
            loaded = None
            time.sleep(1.0)
        else:
            _, loaded = site.wait_load(60)
        mapped = watch.first_map(mono0, launched.tree() | {launched.proc.pid}, 15)
        requested = site.requested_at
    finally:
        site.set_mode("idle")
        launched.end()
    # strace's clock is the real-time one, the others monotonic: all as ms since the exec.
    shift = lambda ns: (ns - mono0) / 1e6  # noqa: E731
    out = [(shift(mono_at_real0 + (t - real0) * 1e9), what) for t, what in events(trace, port)]
    os.unlink(trace)
    if mapped:
        out.append((shift(mapped[0]), "window mapped"))
    if requested and not contender.map_only:
        out.append((shift(requested), "the site gets the first request"))
    if loaded:
        out.append((shift(loaded), "the site gets the load report"))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(bench.ROOT, "build-bench"))
    parser.add_argument("--cores", help="a taskset list to hold the contenders to")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", nargs="*", help="contender keys (app floor surf chromium gtk)")
    args = parser.parse_args()
    origin = bench.build_setting(args.build, "PICTAVO_TEST_ORIGIN")
    port = int(origin.rstrip("/").rsplit(":", 1)[1])
    procs.become_subreaper()
    site = Site(port, b"").start()
    watch = bench.MapWatch(os.path.join(args.build, "bench-tools", "mapwatch"))
    try:
        for c in bench.contenders(args.build, site.origin + "/", args.cores):
            if args.only and c.key not in args.only:
                continue
            bench.startup_run(c, site, watch, {watch.proc.pid})  # warms the caches
            runs = [traced_run(c, site, watch, port) for _ in range(args.runs)]
            merged = {}
            for r in runs:
                for t, what in r:
                    merged.setdefault(what, []).append(t)
            print(f"\n{c.label}{' on cores ' + args.cores if args.cores else ''} ({args.runs} runs, medians):")
            for what, ts in sorted(merged.items(), key=lambda kv: statistics.median(kv[1])):
                print(f"  {statistics.median(ts):7.1f} ms  {what}" + (f"  ({len(ts)} of {args.runs})" if len(ts) < args.runs else ""))
    finally:
        watch.stop()
        site.stop()


if __name__ == "__main__":
    main()
