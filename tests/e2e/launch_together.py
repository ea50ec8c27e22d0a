#!/usr/bin/env python3
"""Starts N copies of a program in the same instant and reports on them.

    launch_together.py N SECONDS OUTDIR PROGRAM [ARG]...

Every "{k}" in an argument becomes the copy's number (1 to N). Each copy
is forked and held at a pipe until all say they are there, then all are
released at once by closing it. Copy k writes to OUTDIR/out.k and OUTDIR/err.k.
Waits up to SECONDS for all but one copy to end, then prints one line a
copy: "k PID exit CODE MS" (MS: milliseconds from the release to its end)
or "k PID running". The copies still running are left running; whoever
called this stops them by their PIDs.
"""
import os
import sys
import time


def main():
    n, seconds, outdir = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    command = sys.argv[4:]
    gate_read, gate_write = os.pipe()
    # Each copy says it is at the gate on this pipe, one byte each.
    ready_read, ready_write = os.pipe()
    pids = []
    for k in range(1, n + 1):
        pid = os.fork()
        if pid == 0:
            os.close(gate_write)
            os.close(ready_read)
            os.write(ready_write, b"r")
            os.close(ready_write)
            os.read(gate_read, 1)  # returns when the gate is closed: all at once
            os.close(gate_read)
            out = os.open(os.path.join(outdir, f"out.{k}"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            err = os.open(os.path.join(outdir, f"err.{k}"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(out, 1)
            os.dup2(err, 2)
            argv = [a.replace("{k}", str(k)) for a in command]
            try:
                os.execv(argv[0], argv)
            finally:
                os._exit(127)
        pids.append(pid)
    os.close(gate_read)
    os.close(ready_write)
    at_gate = 0
    while at_gate < n:
        got = os.read(ready_read, n - at_gate)
        if not got:
            break  # a copy died before the gate
        at_gate += len(got)
    os.close(ready_read)
    released = time.monotonic()
    os.close(gate_write)

    ended = {}
    deadline = released + seconds
    while len(ended) < n - 1 and time.monotonic() < deadline:
        for pid in pids:
            if pid in ended:
                continue
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                ms = int((time.monotonic() - released) * 1000)
                ended[pid] = (os.waitstatus_to_exitcode(status), ms)
        time.sleep(0.005)
    for k, pid in enumerate(pids, start=1):
        if pid in ended:
            code, ms = ended[pid]
            print(f"{k} {pid} exit {code} {ms}")
        else:
            print(f"{k} {pid} running")


if __name__ == "__main__":
    main()
