"""pymodbus (Debian's python3-pymodbus) as a foreign client of qph-machine: it reads the
designation, answers four requests of the machine, each written another way (0x06, 0x10, 0x16
mask write, 0x17 read/write), and every answer is taken; the codes qph-machine does not serve get
exception 01."""

import logging
import sys
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.mei_message import ReadDeviceInformationRequest

from machine_peer import MachineProcess, fail

BITS_VS, BITS_ZS, DESIGNATION = 5, 6, 8
ANSWER_BITS = 8 | 32  # OK, Repeat


def wait_for_request(client):
    """The machine's request word, once it asks for an answer; and its bits_zs as it published it."""
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        words = client.read_holding_registers(BITS_VS, 2, slave=1).registers
        if words[0] & ANSWER_BITS and not words[1] & ANSWER_BITS:
            return words[0], words[1]
        time.sleep(0.002)
    fail("the machine asked for no answer")


def answer_single(client, answer, bits_zs):
    return client.write_register(BITS_ZS, bits_zs | answer, slave=1)


def answer_multiple(client, answer, bits_zs):
    return client.write_registers(BITS_ZS, [bits_zs | answer], slave=1)


def answer_masked(client, answer, bits_zs):
    # Sets the answer bit and keeps every other bit: (current AND and) OR (or AND NOT and).
    return client.mask_write_register(address=BITS_ZS, and_mask=0xFFFF & ~answer, or_mask=answer, unit=1)


def answer_read_write(client, answer, bits_zs):
    reply = client.readwrite_registers(read_address=BITS_ZS, read_count=1, write_address=BITS_ZS,
                                       write_registers=[bits_zs | answer], unit=1)
    if not reply.isError() and reply.registers != [bits_zs | answer]:
        fail(f"0x17 read back {reply.registers}, not what it wrote")
    return reply


WAYS = [("0x06", answer_single), ("0x10", answer_multiple), ("0x16", answer_masked), ("0x17", answer_read_write)]


def main(program):
    logging.disable(logging.CRITICAL)  # pymodbus logs every exception reply as an error
    with MachineProcess(program, "--fast") as machine:
        client = ModbusTcpClient("127.0.0.1", port=machine.port, timeout=2)
        if not client.connect():
            fail("pymodbus did not connect")

        designation = client.read_holding_registers(DESIGNATION, 4, slave=1).registers
        if designation[0] != (ord("M") << 8 | ord("1")):
            fail(f"designation registers {designation}")

        for number, (way, answer_with) in enumerate(WAYS, start=1):
            bits_vs, bits_zs = wait_for_request(client)
            answer = bits_vs & ANSWER_BITS
            reply = answer_with(client, answer, bits_zs)
            if reply.isError():
                fail(f"{way}: {reply}")
            if not machine.wait_for_line(rf"^M1 answer {number}: "):
                fail(f"{way}: the machine did not take the answer to request {number}")
            print(f"request {number}: bits_vs {bits_vs}, answer {answer} written with {way}, taken")

        unserved = [("0x07", client.read_exception_status(slave=1)),
                    ("0x08", client.diag_query_data(0x1234, slave=1)),
                    ("0x2B", client.execute(ReadDeviceInformationRequest(unit=1)))]
        for code, reply in unserved:
            if not reply.isError() or getattr(reply, "exception_code", None) != 1:
                fail(f"{code}: expected exception 01, got {reply}")
            print(f"{code}: exception 01")
        client.close()

        log = machine.stop()
        totals = [line for line in log if line.startswith("M1 answers")]
        print(totals[0] if totals else "no totals")
        if totals != [f"M1 answers {len(WAYS)}, unexpected 0"]:
            fail(f"the machine's totals: {totals}")


if __name__ == "__main__":
    main(sys.argv[1])
    print("ok")
