#!/usr/bin/env python3
"""Samples what process trees cost while they run: CPU seconds of every
process in each tree (the reaped children included), context switches of
every thread, and the trees' proportional set size (PSS) at a given moment
and, with --pss-every, again and again after it. Watch cycles are read from
the program's log ("[감시] N판 시작 · URL"), so the CPU of each cycle is
counted from its start to the next one's, and the wait between cycles from
WAIT_FROM seconds after a cycle's start (past every step of a cycle) to the
next start.

    tree_cost.py --seconds 120 --pss-at 20 [--pss-every 600] --log LOG NAME=PID [NAME=PID...]

The first tree named is the program whose log is given. Prints a report
and nothing else; never fails on the figures.
"""
import argparse
import os
import re
import time

TICK = os.sysconf("SC_CLK_TCK")
CYCLE_START = re.compile(r"^\[감시\] (\d+)판 시작 · (\S+)")
# A cycle's steps take 19 s, 35 s with its own-activity step.
WAIT_FROM = 40


def processes():
    """pid -> (ppid, comm, CPU ticks with reaped children)."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name is in parentheses and may hold blanks.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ppid = int(fields[1])
        ticks = sum(int(x) for x in fields[11:15])  # utime stime cutime cstime
        out[int(entry)] = (ppid, comm, ticks)
    return out


def tree(root, table):
    children = {}
    for pid, (ppid, _, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in table:
            found.append(pid)
            todo.extend(children.get(pid, []))
    return found


def switches(pid):
    """Context switches of each thread of the process, by thread id."""
    counts = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return counts
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        counts[int(tid)] = counts.get(int(tid), 0) + int(line.split()[1])
        except OSError:
            pass
    return counts


def memory(pid):
    """(PSS, private, anonymous PSS) in KiB. The anonymous part is the
    process's own: the PSS of shared library pages moves whenever another
    process that maps them starts or ends, on a shared machine all the time."""
    pss = private = anon = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key == "Pss":
                    pss = int(rest.split()[0])
                elif key == "Pss_Anon":
                    anon = int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    private += int(rest.split()[0])
    except OSError:
        pass
    return pss, private, anon


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            parts = f.read().split(b"\0")
        return os.path.basename(parts[0].decode(errors="replace"))
    except OSError:
        return "?"


class Subject:
    def __init__(self, name, pid):
        self.name, self.root = name, pid
        self.samples = []  # (t, cpu seconds, {thread id: switches}, {pid: ticks})
        self.names = {}  # pid -> program name
        self.pss = None  # (t, pss KiB, private KiB, process count), the first taken
        self.pss_by_pid = {}  # pid -> PSS KiB at that moment
        self.pss_series = []  # (t, {pid: PSS KiB}), every time memory was taken
        self.anon_series = []  # (t, {pid: anonymous PSS KiB}), likewise

    def sample(self, t, table, take_memory):
        cpu = 0
        members = tree(self.root, table)
        ticks_by_pid, switched = {}, {}
        for pid in members:
            ticks = table[pid][2]
            cpu += ticks
            switched.update(switches(pid))
            ticks_by_pid[pid] = ticks
            if pid not in self.names:
                self.names[pid] = cmdline(pid)
        self.samples.append((t, cpu / TICK, switched, ticks_by_pid))
        if take_memory:
            pss = private = 0
            now, anon = {}, {}
            for pid in members:
                p, q, a = memory(pid)
                pss += p
                private += q
                now[pid] = p
                anon[pid] = a
            if self.pss is None:
                self.pss = (t, pss, private, len(members))
                self.pss_by_pid = now
            self.pss_series.append((t, now))
            self.anon_series.append((t, anon))

    def at(self, t):
        """The last sample taken at or before t."""
        best = self.samples[0]
        for s in self.samples:
            if s[0] <= t:
                best = s
        return best

    def between(self, a, b):
        """CPU seconds and context switches a second between two moments.
        Switches are summed from sample to sample, thread by thread, so a
        thread (or process) that ends takes its count with it and one that
        starts adds what it did since."""
        s, e = self.at(a), self.at(b)
        span = max(e[0] - s[0], 1e-9)
        switched = 0
        inside = [x for x in self.samples if s[0] <= x[0] <= e[0]]
        for before, after in zip(inside, inside[1:]):
            for tid, count in after[2].items():
                switched += count - before[2].get(tid, 0)
        return e[1] - s[1], switched / span

    def by_process(self, a, b):
        """CPU seconds of each process between two moments, most first; a
        process born after a started from nothing."""
        s, e = self.at(a), self.at(b)
        spent = [((ticks - s[3].get(pid, 0)) / TICK, pid) for pid, ticks in e[3].items()]
        spent.sort(reverse=True)
        return ", ".join(f"{self.names[pid]}[{pid}] {c:.2f}" for c, pid in spent[:6])

    def pss_by_process(self):
        ranked = sorted(((kib, pid) for pid, kib in self.pss_by_pid.items()), reverse=True)
        return ", ".join(f"{self.names[pid]}[{pid}] {kib / 1024:.1f}" for kib, pid in ranked)


def read_cycles(path, seen, now):
    """Adds (start time, address) of every cycle line not seen yet."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = CYCLE_START.match(line)
                if m and int(m.group(1)) not in seen:
                    seen[int(m.group(1))] = (now, m.group(2))
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=120)
    ap.add_argument("--pss-at", type=float, default=20)
    ap.add_argument("--pss-every", type=float, default=0)
    ap.add_argument("--interval", type=float, default=0.5)
    ap.add_argument("--log", required=True)
    ap.add_argument("subjects", nargs="+")
    a = ap.parse_args()
    subjects = [Subject(n, int(p)) for n, p in (s.split("=", 1) for s in a.subjects)]

    cycles = {}
    start = time.monotonic()
    next_memory = a.pss_at
    while True:
        t = time.monotonic() - start
        take = next_memory is not None and t >= next_memory
        table = processes()
        for s in subjects:
            s.sample(t, table, take)
        if take:
            next_memory = (next_memory + a.pss_every) if a.pss_every > 0 else None
        read_cycles(a.log, cycles, t)
        if t >= a.seconds:
            break
        time.sleep(max(0.0, a.interval - (time.monotonic() - start - t)))
    end = subjects[0].samples[-1][0]

    load = os.getloadavg()
    print(f"cost over {end:.0f} s, {os.cpu_count()} cpus, load average at the end "
          f"{load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")
    for s in subjects:
        cpu, rate = s.between(0, end)
        t, pss, private, count = s.pss or (0, 0, 0, 0)
        print(f"{s.name}: CPU {cpu:.2f} s in {end:.0f} s, {rate:.0f} context switches/s; "
              f"PSS at {t:.0f} s {pss / 1024:.1f} MiB (private {private / 1024:.1f} MiB, "
              f"{count} processes)")
        if s is subjects[0] and cycles:
            report_cycles(s, sorted(cycles.items()), end)
        elif s is not subjects[0]:
            c, r = s.between(0, min(20, end))
            print(f"  loading, 0 to 20 s: {c:.2f} CPU-s, {r:.0f} switches/s")
            if end > 40:
                c, r = s.between(40, end)
                print(f"  showing it, 40 to {end:.0f} s: {c / (end - 40):.2f} CPU-s a second, "
                      f"{r:.0f} switches/s")
        print("  CPU-s by process: " + s.by_process(0, end))
        print(f"  PSS MiB by process at {t:.0f} s: " + s.pss_by_process())
        report_memory(s)


def report_cycles(s, starts, end):
    first = starts[0][1][0]
    # The web process that does the cycles' work is the watch page's.
    a, e = s.at(first), s.at(end)
    spent = [(ticks - a[3].get(pid, 0), pid) for pid, ticks in e[3].items()
             if s.names.get(pid) == "WebKitWebProcess"]
    s.busiest = max(spent)[1] if spent else None
    c, r = s.between(0, first)
    print(f"  start-up, 0 to {first:.0f} s: {c:.2f} CPU-s, {r:.0f} switches/s")
    by_url = {}
    for i, (n, (begin, url)) in enumerate(starts):
        if begin > end - 5:
            print(f"  cycle {n} began at {begin:.0f} s, too late in the run to count")
            continue
        finish = starts[i + 1][1][0] if i + 1 < len(starts) else end
        c, r = s.between(begin, finish)
        whole = "" if i + 1 < len(starts) else " (to the end of the run)"
        work, work_rate = s.between(begin, min(begin + 25, finish))
        line = (f"  cycle {n} ({url}), {begin:.0f} to {finish:.0f} s{whole}: {c:.2f} CPU-s, "
                f"{r:.0f} switches/s; its first 25 s {work:.2f} CPU-s, {work_rate:.0f} switches/s")
        wait = None
        if finish - begin > WAIT_FROM + 10:
            wait = s.between(begin + WAIT_FROM, finish)
            line += f"; the wait from {WAIT_FROM} s {wait[0]:.2f} CPU-s, {wait[1]:.0f} switches/s"
        print(line)
        print("    by process: " + s.by_process(begin, finish))
        if i + 1 < len(starts):
            by_url.setdefault(url, []).append((c, wait))
    for url, runs in sorted(by_url.items()):
        cpu = [c for c, _ in runs]
        waits = [w[1] for _, w in runs if w]
        text = f"  {url}: {len(cpu)} whole cycles, CPU-s a cycle median {median(cpu):.2f}, max {max(cpu):.2f}"
        if waits:
            text += f"; switches/s in the wait median {median(waits):.0f}, max {max(waits):.0f}"
        print(text)


def median(values):
    v = sorted(values)
    return (v[(len(v) - 1) // 2] + v[len(v) // 2]) / 2


def report_memory(s):
    """PSS of every process at each time it was taken, and of the sum."""
    if len(s.pss_series) < 2:
        return
    pids = sorted({pid for _, now in s.pss_series for pid in now})
    for what, series in (("PSS", s.pss_series), ("anonymous PSS", s.anon_series)):
        print(f"  {what} MiB over time (min: " + ", ".join(f"{s.names[p]}[{p}]" for p in pids) + ", tree)")
        for t, now in series:
            cells = " ".join(f"{now[p] / 1024:6.1f}" if p in now else "     -" for p in pids)
            print(f"    {t / 60:5.1f}: {cells} {sum(now.values()) / 1024:7.1f}")
    pid = getattr(s, "busiest", None)
    for what, series in (("PSS", s.pss_series), ("anonymous PSS", s.anon_series)):
        held = [(t, now[pid]) for t, now in series if pid in now]
        later = [(t, kib) for t, kib in held if t >= 600 - 30]
        if len(later) >= 2:
            (t0, k0), (t1, k1) = later[0], later[-1]
            print(f"  the watch page's process [{pid}] (most CPU in the cycles): {what} "
                  f"{k0 / 1024:.1f} MiB at {t0 / 60:.0f} min, {k1 / 1024:.1f} MiB at {t1 / 60:.0f} min "
                  f"({(k1 - k0) / k0 * 100:+.1f} %); from {held[0][1] / 1024:.1f} MiB at {held[0][0]:.0f} s")


if __name__ == "__main__":
    main()
