#!/usr/bin/python3
"""Debian's pymodbus as a foreign Modbus TCP server for the panel's channel.

It holds machine M1 asking for the OK of request 1 (registers 0 to 6, designation "M1" in 8 to
11) in sixteen holding registers, answers whatever unit is asked, and prints
"listening 127.0.0.1:PORT" and then "write REGISTER VALUE..." for every write it takes.
"""

import argparse
import asyncio
import logging

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import ModbusTcpServer

PUBLISHED = [1, 1, 3, 1, 2, 10, 0, 0, 0x4D31, 0, 0, 0, 0, 0, 0, 0]


class LoggedBlock(ModbusSequentialDataBlock):
    def setValues(self, address, values):
        values = values if isinstance(values, list) else [values]
        print("write %d %s" % (address, " ".join(str(v) for v in values)), flush=True)
        super().setValues(address, values)


async def main(port):
    store = ModbusSlaveContext(hr=LoggedBlock(0, list(PUBLISHED)), zero_mode=True)
    server = ModbusTcpServer(ModbusServerContext(slaves=store, single=True), address=("127.0.0.1", port))
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    print("listening 127.0.0.1:%d" % server.server.sockets[0].getsockname()[1], flush=True)
    await serving


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    asyncio.run(main(parser.parse_args().port))
