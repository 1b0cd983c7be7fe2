"""A well-behaved client's reads stay prompt while another client misbehaves: first one that sends
unserved function codes and bad counts back to back, then one that sends its requests a byte per
80 ms. The bound is a correctness bound on blocking (a server that waits on one client's bytes
holds the others for hundreds of milliseconds), far above a loopback read's time."""

import struct
import sys
import multiprocessing
import time

from machine_peer import MachineProcess, connect, fail, frame, read_registers

WORST_ALLOWED_SECONDS = 0.020
PHASE_SECONDS = 1.5

MISBEHAVING_REQUESTS = [bytes([0x07]), bytes.fromhex("0800001234"), bytes.fromhex("2b0e0100"),
                        bytes.fromhex("41000102"), struct.pack(">BHH", 0x03, 0, 0),
                        struct.pack(">BHH", 0x03, 0, 126)]


def unserved_codes(port, running):
    # It sends on without waiting for its replies, as a client that does not expect any would.
    sock = connect(port)
    sock.setblocking(False)
    transaction = 0
    while running.is_set():
        for pdu in MISBEHAVING_REQUESTS:
            transaction = (transaction + 1) & 0xFFFF
            sock.sendall(frame(transaction, 1, pdu))
            try:
                sock.recv(4096)
            except BlockingIOError:
                pass
            time.sleep(0.005)


def dribbled_bytes(port, running):
    sock = connect(port)
    transaction = 0
    while running.is_set():
        transaction += 1
        for byte in frame(transaction, 1, struct.pack(">BHH", 0x10, 6, 1) + bytes([2, 0, 0])):
            if not running.is_set():
                return
            sock.sendall(bytes([byte]))
            time.sleep(0.080)


def worst_read_beside(port, misbehave):
    # The other client is a process of its own, so that the reads never wait for it in Python.
    running = multiprocessing.Event()
    running.set()
    other = multiprocessing.Process(target=misbehave, args=(port, running), daemon=True)
    other.start()
    time.sleep(0.2)  # the other client is at it before the first read
    sock = connect(port)
    latencies = []
    end = time.monotonic() + PHASE_SECONDS
    transaction = 0
    while time.monotonic() < end:
        transaction += 1
        started = time.monotonic()
        read_registers(sock, transaction, 0, 7)
        latencies.append(time.monotonic() - started)
        time.sleep(0.001)
    running.clear()
    other.join(timeout=2)
    if other.is_alive():
        other.kill()
    sock.close()
    latencies.sort()
    return latencies[-1], latencies[len(latencies) // 2], len(latencies)


def main(program):
    failed = False
    with MachineProcess(program) as machine:
        for what, misbehave in [("unserved function codes", unserved_codes), ("bytes one per 80 ms", dribbled_bytes)]:
            worst, median, reads = worst_read_beside(machine.port, misbehave)
            print(f"beside {what}: {reads} reads, worst {worst * 1000:.2f} ms, median {median * 1000:.2f} ms")
            if worst > WORST_ALLOWED_SECONDS:
                print(f"  worst read {worst * 1000:.1f} ms is above {WORST_ALLOWED_SECONDS * 1000:.0f} ms")
                failed = True
    if failed:
        fail("a client was held by another one")


if __name__ == "__main__":
    main(sys.argv[1])
    print("ok")
