"""qph-machine as the tests meet it: a process on a free loopback port, its log lines, and raw
Modbus TCP frames sent to it from Python's socket module."""

import re
import socket
import struct
import subprocess
import sys
import threading
import time


class MachineProcess:
    """qph-machine started on a free port; its log lines are collected as they come."""

    def __init__(self, program, *options):
        self.process = subprocess.Popen([program, "--port", "0", *options], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        match = re.match(r"listening 127\.0\.0\.1:(\d+) machines \d+$", first.strip())
        if not match:
            self.process.kill()
            raise RuntimeError(f"qph-machine did not say where it listens: {first!r}")
        self.port = int(match.group(1))
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def log(self):
        with self._lock:
            return list(self.lines)

    def wait_for_line(self, pattern, seconds=3.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if any(re.search(pattern, line) for line in self.log()):
                return True
            time.sleep(0.005)
        return False

    def stop(self):
        """Ends the machine as SIGTERM does and returns its whole log."""
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self._reader.join(timeout=5)
        if self.process.returncode != 0:
            raise RuntimeError(f"qph-machine ended with {self.process.returncode}")
        return self.log()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.stop()


def frame(transaction, unit, pdu, protocol=0):
    """A Modbus TCP request: the MBAP header, then the PDU."""
    return struct.pack(">HHHB", transaction, protocol, len(pdu) + 1, unit) + pdu


def connect(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=2)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def receive_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("qph-machine closed the connection")
        data += chunk
    return data


def receive_reply(sock):
    """One reply: (transaction, unit, pdu)."""
    transaction, protocol, length, unit = struct.unpack(">HHHB", receive_exactly(sock, 7))
    assert protocol == 0, f"reply with protocol id {protocol}"
    return transaction, unit, receive_exactly(sock, length - 1)


def read_registers(sock, transaction, address, count, unit=1):
    sock.sendall(frame(transaction, unit, struct.pack(">BHH", 0x03, address, count)))
    got_transaction, got_unit, pdu = receive_reply(sock)
    assert (got_transaction, got_unit) == (transaction, unit), f"reply to {got_transaction} unit {got_unit}"
    assert pdu[0] == 0x03 and pdu[1] == 2 * count, f"read reply {pdu.hex()}"
    return list(struct.unpack(f">{count}H", pdu[2:]))


def is_closed(sock, seconds):
    """Whether the peer closes `sock` within `seconds` (it sends nothing meanwhile)."""
    sock.settimeout(seconds)
    try:
        return sock.recv(1) == b""
    except socket.timeout:
        return False
    except ConnectionResetError:
        return True


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)
