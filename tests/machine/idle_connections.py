"""Connections that stay open and silent lock no one out: beyond the connection limit a new client
closes the connection idle the longest, a burst of silent connections never closes a client that
polls, and the idle timeout closes a silent connection while one that keeps reading stays open."""

import sys
import threading
import time

from machine_peer import MachineProcess, connect, fail, is_closed, read_registers

M1 = [ord("M") << 8 | ord("1")]


def limit_closes_the_longest_idle(program):
    with MachineProcess(program, "--max-connections", "32") as machine:
        idle = []
        for _ in range(33):
            idle.append(connect(machine.port))
            time.sleep(0.005)  # in order of age
        read_registers(idle[-1], 1, 8, 1)  # the 33rd was taken, not left waiting
        newcomer = connect(machine.port)
        started = time.monotonic()
        if read_registers(newcomer, 1, 8, 1) != M1:
            fail("the new client was not served")
        print(f"34th client beside 33 idle ones served in {(time.monotonic() - started) * 1000:.2f} ms")
        closed = [i for i, sock in enumerate(idle) if is_closed(sock, 0.05)]
        print(f"closed to make room: connections {closed}")
        if closed != [0, 1]:
            fail("the connections closed were not the two idle the longest")


def keep_reading(sock, seconds):
    end = time.monotonic() + seconds
    transaction = 0
    while time.monotonic() < end:
        transaction += 1
        read_registers(sock, transaction, 8, 1)
        time.sleep(0.1)


def with_every_connection_heard_the_longest_idle_goes(program):
    with MachineProcess(program, "--max-connections", "32") as machine:
        clients = [connect(machine.port) for _ in range(32)]
        for transaction, sock in enumerate(clients, 1):
            read_registers(sock, transaction, 8, 1)  # heard in this order
            time.sleep(0.005)
        newcomer = connect(machine.port)
        if read_registers(newcomer, 99, 8, 1) != M1:
            fail("the new client beside 32 that have all asked was not served")
        closed = [i for i, sock in enumerate(clients) if is_closed(sock, 0.05)]
        print(f"beside 32 clients that have all asked, closed to make room: {closed}")
        if closed != [0]:
            fail("the connection closed was not the one heard from the longest ago")


def silent_bursts_spare_a_polling_client(program):
    """Forty connections that send nothing, every 1.5 s, beside a client polling every 100 ms as
    the panel does: each of them is heard from (at its accept) more recently than the poller
    between two polls, yet only silent connections may make room."""
    with MachineProcess(program, "--max-connections", "32") as machine:
        poller = connect(machine.port)
        failures = []
        reads = [0]
        stop = threading.Event()

        def poll():
            transaction = 0
            while not stop.is_set():
                transaction = transaction % 65535 + 1
                try:
                    read_registers(poller, transaction, 8, 1)
                    reads[0] += 1
                except (OSError, ConnectionError, AssertionError) as error:
                    failures.append(f"read {transaction}: {error!r}")
                    return
                time.sleep(0.1)

        polling = threading.Thread(target=poll)
        polling.start()
        silent = []
        try:
            for _ in range(4):
                silent.extend(connect(machine.port) for _ in range(40))
                time.sleep(1.5)
        finally:
            stop.set()
            polling.join()
        open_silent = sum(not is_closed(sock, 0.01) for sock in silent)
        for sock in silent:
            sock.close()
        print(f"{reads[0]} polls beside 4 bursts of 40 silent connections; {open_silent} silent ones left open")
        if failures:
            fail(f"the polling client was closed: {failures[0]}")
        if open_silent != 31:
            fail(f"{open_silent} silent connections stayed open beside the poller, not the 31 the limit leaves")


def idle_timeout_closes_a_silent_connection(program):
    with MachineProcess(program, "--idle-seconds", "1") as machine:
        silent = connect(machine.port)
        talking = connect(machine.port)
        reads = threading.Thread(target=keep_reading, args=(talking, 2.0))
        opened = time.monotonic()
        reads.start()
        closed = is_closed(silent, 2.5)
        took = time.monotonic() - opened
        reads.join()
        if not closed:
            fail("the silent connection was not closed within 2.5 s")
        print(f"silent connection closed after {took:.2f} s (idle timeout 1 s)")
        if took < 0.95:
            fail("the silent connection was closed before its idle timeout")
        if read_registers(talking, 99, 8, 1) != M1:
            fail("the connection that kept reading for 2 s was not served after the silent one was closed")
        print("the connection that kept reading is still served")


if __name__ == "__main__":
    limit_closes_the_longest_idle(sys.argv[1])
    with_every_connection_heard_the_longest_idle_goes(sys.argv[1])
    silent_bursts_spare_a_polling_client(sys.argv[1])
    idle_timeout_closes_a_silent_connection(sys.argv[1])
    print("ok")
