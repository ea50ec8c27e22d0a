#!/usr/bin/env python3
"""Samples what process trees cost while they run: CPU seconds of every
process in each tree (the reaped children included), context switches of
every thread, and the trees' proportional set size (PSS) at a given moment.
Watch cycles are read from the program's log ("[감시] N판 시작"), so the
CPU of each cycle is counted from its start to the next one's.

    tree_cost.py --seconds 120 --pss-at 20 --log LOG NAME=PID [NAME=PID...]

The first tree named is the program whose log is given. Prints a report
and nothing else; never fails on the figures.
"""
import argparse
import os
import re
import time

TICK = os.sysconf("SC_CLK_TCK")
CYCLE_START = re.compile(r"^\[감시\] (\d+)판 시작")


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
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def memory(pid):
    """(PSS, private) in KiB."""
    pss = private = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key == "Pss":
                    pss = int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    private += int(rest.split()[0])
    except OSError:
        pass
    return pss, private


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
        self.samples = []  # (t, cpu seconds, switches, {pid: ticks})
        self.names = {}  # pid -> program name
        self.pss = None  # (t, pss KiB, private KiB, process count)
        self.pss_by_pid = {}  # pid -> PSS KiB at that moment

    def sample(self, t, table, take_memory):
        cpu = switched = 0
        members = tree(self.root, table)
        ticks_by_pid = {}
        for pid in members:
            ticks = table[pid][2]
            cpu += ticks
            switched += switches(pid)
            ticks_by_pid[pid] = ticks
            if pid not in self.names:
                self.names[pid] = cmdline(pid)
        self.samples.append((t, cpu / TICK, switched, ticks_by_pid))
        if take_memory:
            pss = private = 0
            for pid in members:
                p, q = memory(pid)
                pss += p
                private += q
                self.pss_by_pid[pid] = p
            self.pss = (t, pss, private, len(members))

    def at(self, t):
        """The last sample taken at or before t."""
        best = self.samples[0]
        for s in self.samples:
            if s[0] <= t:
                best = s
        return best

    def between(self, a, b):
        s, e = self.at(a), self.at(b)
        span = max(e[0] - s[0], 1e-9)
        return e[1] - s[1], (e[2] - s[2]) / span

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
    """Adds the start time of every cycle line not seen yet."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = CYCLE_START.match(line)
                if m and int(m.group(1)) not in seen:
                    seen[int(m.group(1))] = now
    except OSError:
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=120)
    ap.add_argument("--pss-at", type=float, default=20)
    ap.add_argument("--interval", type=float, default=0.5)
    ap.add_argument("--log", required=True)
    ap.add_argument("subjects", nargs="+")
    a = ap.parse_args()
    subjects = [Subject(n, int(p)) for n, p in (s.split("=", 1) for s in a.subjects)]

    cycles = {}
    start = time.monotonic()
    memory_taken = False
    while True:
        t = time.monotonic() - start
        take = not memory_taken and t >= a.pss_at
        table = processes()
        for s in subjects:
            s.sample(t, table, take)
        memory_taken = memory_taken or take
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
            starts = sorted(cycles.items())
            first = starts[0][1]
            c, r = s.between(0, first)
            print(f"  start-up, 0 to {first:.0f} s: {c:.2f} CPU-s, {r:.0f} switches/s")
            for i, (n, begin) in enumerate(starts):
                if begin > end - 5:
                    print(f"  cycle {n} began at {begin:.0f} s, too late in the run to count")
                    continue
                finish = starts[i + 1][1] if i + 1 < len(starts) else end
                c, r = s.between(begin, finish)
                whole = "" if i + 1 < len(starts) else " (to the end of the run)"
                work, work_rate = s.between(begin, min(begin + 25, finish))
                print(f"  cycle {n}, {begin:.0f} to {finish:.0f} s{whole}: {c:.2f} CPU-s, "
                      f"{r:.0f} switches/s; its first 25 s {work:.2f} CPU-s, {work_rate:.0f} switches/s")
                print("    by process: " + s.by_process(begin, finish))
        elif s is not subjects[0]:
            c, r = s.between(0, min(20, end))
            print(f"  loading, 0 to 20 s: {c:.2f} CPU-s, {r:.0f} switches/s")
        print("  CPU-s by process: " + s.by_process(0, end))
        print(f"  PSS MiB by process at {t:.0f} s: " + s.pss_by_process())


if __name__ == "__main__":
    main()
