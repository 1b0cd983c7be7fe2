#!/usr/bin/python3
"""A system journal that takes every datagram and keeps nothing, for running the panel over a long
time on a machine without journald: without one the panel keeps the trail's lines to send again
(up to its bound), and that is memory the journal would have taken. Binds PATH and ends when the
process that started it does. Usage: journal_sink.py PATH"""
import array
import os
import socket
import sys

path = sys.argv[1]
parent = os.getppid()
sink = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
if os.path.exists(path):
    os.unlink(path)
sink.bind(path)
os.chmod(path, 0o666)
sink.settimeout(1.0)
while os.getppid() == parent:
    try:
        # A line too large for one datagram comes as a memory file passed along: close it.
        _, ancillary, _, _ = sink.recvmsg(1 << 20, socket.CMSG_SPACE(64 * 4))
    except socket.timeout:
        continue
    for level, kind, data in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
            fds = array.array("i")
            fds.frombytes(data[: len(data) - len(data) % fds.itemsize])
            for fd in fds:
                os.close(fd)
