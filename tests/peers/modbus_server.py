"""A pymodbus Modbus TCP server on 127.0.0.1 for the Modbus client tests.

Usage: /usr/bin/python3 modbus_server.py <port>
Unit 1 (zero-based addresses): input register i holds i, holding register i
holds 1000 + i, for i in 0..999; 100 coils. Ends on SIGTERM.
"""
import logging
import signal
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartTcpServer

logging.disable(logging.CRITICAL)


def main():
    port = int(sys.argv[1])
    unit = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [0] * 100),
        co=ModbusSequentialDataBlock(0, [0] * 100),
        hr=ModbusSequentialDataBlock(0, [1000 + i for i in range(1000)]),
        ir=ModbusSequentialDataBlock(0, list(range(1000))),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves=unit, single=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    StartTcpServer(context=context, address=("127.0.0.1", port))


if __name__ == "__main__":
    main()
