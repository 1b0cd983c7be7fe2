"""Whatever qph-machine does not serve gets its exception reply at once, and the connection goes
on in step: unserved function codes, bad counts, bad lengths, registers it has not, units it has
not; a header that is no Modbus TCP gets its reply and the connection is closed."""

import struct
import sys
import time

from machine_peer import MachineProcess, connect, fail, frame, is_closed, read_registers, receive_reply

ILLEGAL_FUNCTION, ILLEGAL_ADDRESS, ILLEGAL_VALUE, GATEWAY_TARGET = 0x01, 0x02, 0x03, 0x0B

# (what, unit, request PDU, exception code)
CASES = [
    ("read exception status 0x07", 1, bytes([0x07]), ILLEGAL_FUNCTION),
    ("diagnostics 0x08", 1, bytes.fromhex("0800001234"), ILLEGAL_FUNCTION),
    ("device identification 0x2B", 1, bytes.fromhex("2b0e0100"), ILLEGAL_FUNCTION),
    ("user function 0x41", 1, bytes.fromhex("41000102"), ILLEGAL_FUNCTION),
    ("report server id 0x11", 1, bytes([0x11]), ILLEGAL_FUNCTION),
    ("read coils 0x01", 1, struct.pack(">BHH", 0x01, 0, 1), ILLEGAL_FUNCTION),
    ("read of 0 registers", 1, struct.pack(">BHH", 0x03, 0, 0), ILLEGAL_VALUE),
    ("read of 126 registers", 1, struct.pack(">BHH", 0x03, 0, 126), ILLEGAL_VALUE),
    ("read one byte short", 1, bytes.fromhex("03000001"), ILLEGAL_VALUE),
    ("write of 0 registers", 1, struct.pack(">BHHB", 0x10, 0, 0, 0), ILLEGAL_VALUE),
    # 124 registers' values would not fit a frame: the count alone is refused.
    ("write of 124 registers", 1, struct.pack(">BHHB", 0x10, 0, 124, 248), ILLEGAL_VALUE),
    ("write whose byte count is not its count", 1, struct.pack(">BHHBH", 0x10, 6, 1, 4, 8), ILLEGAL_VALUE),
    ("mask write one byte short", 1, bytes.fromhex("1600060000ff"), ILLEGAL_VALUE),
    ("read/write of 0 registers read", 1, struct.pack(">BHHHHBH", 0x17, 0, 0, 6, 1, 2, 0), ILLEGAL_VALUE),
    ("read past the registers", 1, struct.pack(">BHH", 0x03, 15, 2), ILLEGAL_ADDRESS),
    ("write past the registers", 1, struct.pack(">BHH", 0x06, 16, 1), ILLEGAL_ADDRESS),
    ("read of a unit it has not", 9, struct.pack(">BHH", 0x03, 0, 1), GATEWAY_TARGET),
]

# An answer comes at once or the server waited on something; this is far above a loopback reply.
AT_ONCE_SECONDS = 0.1


def main(program):
    with MachineProcess(program, "--machines", "2") as machine:
        sock = connect(machine.port)
        worst = 0.0
        for transaction, (what, unit, pdu, code) in enumerate(CASES, start=1):
            started = time.monotonic()
            sock.sendall(frame(transaction, unit, pdu))
            got_transaction, got_unit, reply = receive_reply(sock)
            took = time.monotonic() - started
            worst = max(worst, took)
            print(f"{what}: reply {reply.hex()} in {took * 1000:.2f} ms")
            if (got_transaction, got_unit, reply) != (transaction, unit, bytes([pdu[0] | 0x80, code])):
                fail(f"{what}: expected exception {code:02x} to transaction {transaction}, got {reply.hex()} "
                     f"to {got_transaction}")
            if took > AT_ONCE_SECONDS:
                fail(f"{what}: the exception took {took * 1000:.1f} ms")
        print(f"worst exception reply {worst * 1000:.2f} ms")

        # Every case above left the stream in step: the next read is answered as usual.
        if read_registers(sock, 100, 8, 1) != [ord("M") << 8 | ord("1")]:
            fail("the designation after the exceptions is not M1")

        # Two requests in one piece and one request a byte at a time are each one request.
        sock.sendall(frame(101, 1, struct.pack(">BHH", 0x03, 8, 1)) + frame(102, 2, struct.pack(">BHH", 0x03, 8, 1)))
        replies = [receive_reply(sock), receive_reply(sock)]
        if [(t, u) for t, u, _ in replies] != [(101, 1), (102, 2)]:
            fail(f"two requests in one piece: {replies}")
        for byte in frame(103, 1, struct.pack(">BHH", 0x03, 8, 1)):
            sock.sendall(bytes([byte]))
            time.sleep(0.002)
        if receive_reply(sock)[0] != 103:
            fail("a request sent a byte at a time was not answered")

        # A header with another protocol id is no Modbus TCP: there is no telling where its frame ends.
        sock.sendall(frame(104, 1, struct.pack(">BHH", 0x03, 0, 1), protocol=1))
        _, _, reply = receive_reply(sock)
        if reply != bytes([0x83, ILLEGAL_VALUE]):
            fail(f"a foreign protocol id got {reply.hex()}")
        if not is_closed(sock, 1.0):
            fail("the connection stayed open after a foreign protocol id")
        print("foreign protocol id: exception 03, connection closed")

        # The others were served throughout.
        if read_registers(connect(machine.port), 1, 8, 1) != [ord("M") << 8 | ord("1")]:
            fail("a new client after the closed one was not served")


if __name__ == "__main__":
    main(sys.argv[1])
    print("ok")
