#!/usr/bin/python3
"""A Modbus TCP server that speaks raw frames and breaks the protocol on purpose.

It holds machine M1 asking for the OK of request 1 (registers 0 to 6, designation "M1" in 8 to
11) and serves 0x03, 0x06 and 0x10. A fault makes some replies wrong: another unit id, protocol
id 1, a byte count two short (for a write: an echo one off); a wrong read reply carries other
values (state 9, designation "W9"), which a client must never show. Or reads fail with an
exception while writes work, connections break after a few requests, or a write is taken and
its connection closed without a confirmation, or every reply is sent one byte at a time
(--gap seconds apart), or writes are taken and never confirmed while reads work. Or frames come
that answer no request: each read reply followed by an unasked copy with the wrong values
(copy), or the first read reply sent again after the --good'th (replay). Or, after --good reads,
no request is ever answered again, on any connection (mute). With --heartbeat, that register
counts the reads, except for --still-for reads after the first --still-after, as a program that
halts and runs again. Every event is a line on standard output:
"listening 127.0.0.1:PORT", "connection N", "read", "write REGISTER VALUE...".
"""

import argparse
import socket
import struct
import sys
import threading
import time

PUBLISHED = [1, 1, 3, 1, 2, 10, 0, 0, 0x4D31, 0, 0, 0, 0, 0, 0, 0]
FOREIGN = [1, 1, 9, 1, 2, 10, 0, 0, 0x5739, 0, 0, 0, 0, 0, 0, 0]

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--fault", default="none",
                    choices=["none", "unit", "protocol", "byte-count", "read-exception", "break", "lose-write", "drip",
                             "silent-write", "copy", "replay", "mute"])
parser.add_argument("--gap", type=float, default=1.0, help="drip: seconds between the bytes of a reply")
parser.add_argument("--on", default="all", choices=["all", "reads", "writes"],
                    help="which replies unit, protocol and byte-count spoil")
parser.add_argument("--every", type=int, default=1, help="spoil every Nth of those replies")
parser.add_argument("--exception", type=int, default=4, help="the code of read-exception")
parser.add_argument("--good", type=int, default=0,
                    help="read-exception: reads served before the exceptions; break: requests per connection")
parser.add_argument("--bad", type=int, default=-1, help="read-exception: how many reads fail (-1: all)")
parser.add_argument("--heartbeat", type=int, default=-1, help="a register that counts the reads")
parser.add_argument("--still-after", type=int, default=0, help="heartbeat: reads before it stands still")
parser.add_argument("--still-for", type=int, default=0, help="heartbeat: reads it stands still for")
args = parser.parse_args()

registers = list(PUBLISHED)
lock = threading.Lock()
counts = {"reads": 0, "spoilable": 0, "connections": 0, "replayed": 0}


def say(line):
    with lock:
        print(line, flush=True)


def receive(conn, size):
    data = b""
    while len(data) < size:
        part = conn.recv(size - len(data))
        if not part:
            raise ConnectionError
        data += part
    return data


def frame(tid, unit, pdu, protocol=0):
    return struct.pack(">HHHB", tid, protocol, len(pdu) + 1, unit) + pdu


def exception(tid, unit, function, code):
    return frame(tid, unit, bytes([function | 0x80, code]))


def spoiled(kind):
    """Whether this reply (a read or a write) is one the fault spoils."""
    if args.fault not in ("unit", "protocol", "byte-count") or args.on not in ("all", kind):
        return False
    with lock:
        counts["spoilable"] += 1
        return counts["spoilable"] % args.every == 0


def read_reply(tid, unit, address, count):
    with lock:
        counts["reads"] += 1
        n = counts["reads"]
        if args.heartbeat >= 0 and not args.still_after < n <= args.still_after + args.still_for:
            registers[args.heartbeat] = (registers[args.heartbeat] + 1) % 65536
        values = registers[address:address + count]
    if args.fault == "read-exception" and n > args.good and (args.bad < 0 or n <= args.good + args.bad):
        return exception(tid, unit, 0x03, args.exception)
    say("read")
    if len(values) != count:
        return exception(tid, unit, 0x03, 2)
    if not spoiled("reads"):
        return frame(tid, unit, struct.pack(">BB", 0x03, 2 * count) + struct.pack(">%dH" % count, *values))
    foreign = FOREIGN[address:address + count]
    if args.fault == "unit":
        return frame(tid, unit + 1, struct.pack(">BB", 0x03, 2 * count) + struct.pack(">%dH" % count, *foreign))
    if args.fault == "protocol":
        return frame(tid, unit, struct.pack(">BB", 0x03, 2 * count) + struct.pack(">%dH" % count, *foreign), 1)
    short = foreign[:count - 1]
    return frame(tid, unit, struct.pack(">BB", 0x03, 2 * len(short)) + struct.pack(">%dH" % len(short), *short))


def write_reply(tid, unit, function, address, values, echo):
    with lock:
        registers[address:address + len(values)] = values
    say("write %d %s" % (address, " ".join(str(v) for v in values)))
    if args.fault == "lose-write":
        return None
    if args.fault == "silent-write":
        return b""
    if not spoiled("writes"):
        return frame(tid, unit, struct.pack(">BHH", function, address, echo))
    if args.fault == "unit":
        return frame(tid, unit + 1, struct.pack(">BHH", function, address, echo))
    if args.fault == "protocol":
        return frame(tid, unit, struct.pack(">BHH", function, address, echo), 1)
    return frame(tid, unit, struct.pack(">BHH", function, address, echo + 1))


def unasked(conn, reply, earlier):
    """What copy and replay send after a read reply, before any request asks for it; `earlier`
    holds this connection's first read reply."""
    if not earlier:
        earlier.append(reply)
    if args.fault == "copy":
        time.sleep(0.005)
        count = reply[8] // 2
        poison = struct.pack(">%dH" % count, *FOREIGN[:count])
        conn.sendall(reply[:9] + poison)
        say("copy")
    elif args.fault == "replay":
        with lock:
            due = counts["reads"] >= max(args.good, 2) and not counts["replayed"]
            counts["replayed"] += due
        if due:
            time.sleep(0.005)
            conn.sendall(earlier[0])
            say("replay")


def serve(conn):
    served = 0
    earlier = []
    with conn:
        while args.fault != "break" or served < args.good:
            tid, protocol, length, unit = struct.unpack(">HHHB", receive(conn, 7))
            pdu = receive(conn, length - 1)
            function = pdu[0]
            if function == 0x03:
                address, count = struct.unpack(">HH", pdu[1:5])
                reply = read_reply(tid, unit, address, count)
            elif function == 0x06:
                address, value = struct.unpack(">HH", pdu[1:5])
                reply = write_reply(tid, unit, function, address, [value], value)
            elif function == 0x10:
                address, count = struct.unpack(">HH", pdu[1:5])
                values = list(struct.unpack(">%dH" % count, pdu[6:6 + 2 * count]))
                reply = write_reply(tid, unit, function, address, values, count)
            else:
                reply = exception(tid, unit, function, 1)
            if reply is None:
                return
            if args.fault == "mute" and counts["reads"] > args.good:
                say("unanswered")
                continue
            if args.fault == "drip":
                for byte in reply:
                    conn.sendall(bytes([byte]))
                    time.sleep(args.gap)
            else:
                conn.sendall(reply)
            served += 1
            if function == 0x03:
                unasked(conn, reply, earlier)


def connection(conn):
    try:
        serve(conn)
    except (ConnectionError, OSError):
        pass


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)
    say("listening 127.0.0.1:%d" % listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with lock:
            counts["connections"] += 1
            n = counts["connections"]
        say("connection %d" % n)
        threading.Thread(target=connection, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
