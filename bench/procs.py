"""Process trees on Linux: who belongs to a contender, what it costs in memory, and ending it."""
import ctypes
import os
import signal
import time

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Descendants that detach from their parent (double forks) are re-parented to us instead of
    init, so they stay inside the tree we measure and kill."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def parents():
    """pid -> parent pid of every process now alive."""
    out = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields follow the last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        out[int(name)] = int(fields[1])
    return out


def tree(root, adopted_by=None, exclude=()):
    """`root` and all its descendants; with `adopted_by`, also that process's other children
    (orphans of the tree, re-parented to the subreaper) and theirs, except `exclude`."""
    ppid = parents()
    children = {}
    for pid, parent in ppid.items():
        children.setdefault(parent, []).append(pid)
    seeds = [root] if root in ppid else []
    if adopted_by is not None:
        seeds += [p for p in children.get(adopted_by, []) if p != root and p not in exclude]
    found, todo = set(), list(seeds)
    while todo:
        pid = todo.pop()
        if pid in found:
            continue
        found.add(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(pids):
    """Summed proportional set size of `pids`, in KiB; processes that are gone count nothing."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def rss_kib(pid, kind="VmRSS"):
    """Resident set size of one process, in KiB (`kind`: VmRSS, or its part RssAnon, RssFile or
    RssShmem); 0 when it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(kind + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def kill_tree(root, exclude=(), timeout=10.0):
    """SIGKILLs `root`, its process group, its descendants and the orphans we adopted; reaps them."""
    me = os.getpid()
    try:
        os.killpg(root, signal.SIGKILL)
    except OSError:
        pass
    deadline = time.monotonic() + timeout
    while True:
        pids = tree(root, adopted_by=me, exclude=exclude)
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
            try:
                os.waitpid(pid, os.WNOHANG)  # only our own children can be reaped; others fail here
            except ChildProcessError:
                pass
        if not pids:
            return
        if time.monotonic() > deadline:
            raise RuntimeError(f"processes of {root} survive SIGKILL: {sorted(pids)}")
        time.sleep(0.02)
