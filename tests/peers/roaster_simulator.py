"""A simulated drum roaster behind a Modbus TCP server, for end-to-end tests
and demos.

Usage: /usr/bin/python3 roaster_simulator.py [--port N] [--time-scale X]
           [--write-log FILE] [--charge-after SECONDS]

--port 0 (the default) picks a free port. When listening, the simulator
prints exactly one line on stdout, "Roaster simulator listening on
127.0.0.1:<port>". --time-scale runs the roast X times faster than the wall
clock (6 runs a ten-minute roast in under two minutes). --write-log appends
every controller write as one JSON line {"time", "function", "address",
"value"}: time in Unix milliseconds, function the Modbus function code, value
an integer for registers and true/false for coils. --charge-after charges the
beans that many wall-clock seconds after start. The lines "charge" and "drop"
on stdin do the same at once (end of input is ignored, so stdin may be
/dev/null). Ends on SIGTERM or SIGINT.

Faults, also as lines on stdin, for tests of what a client makes of them:
  unplug SECONDS  drops every client connection and refuses new ones for
                  that long, then listens again on the same port; the roast
                  goes on meanwhile (a cable pulled and plugged back in)
  zero-reads N    the next N reads of the temperature registers answer 0 for
                  both probes (a controller whose probes are not up yet)
  et-nan on|off   the environment probe reads NaN (a broken probe)

The roaster idles at preheat (bean probe about 200 °C) until it is charged.
Charging drops room-temperature beans into the drum: the probe falls to a
turning point near 93 °C after about 1.5 minutes, rises through 160 °C
(dry end) after about 5.5 minutes and 195 °C (first crack) after about 8.5,
and the beans drop by themselves when they reach 213 °C (about 10.5 minutes
at the default burner, airflow and drum settings of 75, 50 and 60 %); the
probe then falls and the drum goes back to preheat two minutes later. Burner, airflow and drum writes change the
heat flow, so a roast follows what automation sends.

Register layout (unit id ignored, addresses zero-based):

  input registers (function 4, read only)
    0-1   bean temperature, °C, IEEE 754 float, high-order register first
    2-3   environment temperature, °C, float as above
    4     roast state: 0 preheat, 1 roasting, 2 cooling after a drop
  holding registers (function 3; written with 6 or 16)
    0     burner, % (0-100)
    1     airflow, % (0-100)
    2     drum speed, % (0-100)
  coils (function 1; written with 5 or 15)
    0     burner on
    1     airflow fan on
    2     drum motor on
    3     charge: writing 1 charges the beans; reads 1 while beans are in
    4     drop: writing 1 drops the beans; always reads 0

Every block has 100 entries; the rest read 0 and may be written freely.
"""
import argparse
import asyncio
import json
import logging
import math
import signal
import struct
import sys
import threading
import time

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server.async_io import ModbusTcpServer

logging.disable(logging.CRITICAL)

BLOCK_SIZE = 100
BURNER, AIRFLOW, DRUM = 0, 1, 2
COIL_BURNER, COIL_AIRFLOW, COIL_DRUM, COIL_CHARGE, COIL_DROP = 0, 1, 2, 3, 4
PREHEAT, ROASTING, COOLING = 0, 1, 2

AMBIENT_C = 25.0
DROP_BEAN_C = 213.0
COOLING_S = 120.0
STEP_S = 0.25  # integration step in simulated seconds


class Roaster:
    """Heat flow of a drum roaster, in simulated seconds.

    The burner drives the environment (air) temperature; a charge of cold
    beans pulls it down while the beans take heat from the air and the drum
    wall. The bean probe follows the beans with a lag (the air when the drum
    is empty), which is what makes the turning point after a charge.
    """

    def __init__(self):
        self.state = PREHEAT
        self.et = self._heat_target(75, 50)
        self.probe = self.et - 20
        self.beans = AMBIENT_C
        self.cooling_left_s = 0.0

    @staticmethod
    def _heat_target(burner, airflow):
        return 40 + 2.4 * burner - 0.3 * (airflow - 50)

    def charge(self):
        if self.state != ROASTING:
            self.state = ROASTING
            self.beans = AMBIENT_C

    def drop(self):
        if self.state == ROASTING:
            self.state = COOLING
            self.cooling_left_s = COOLING_S

    def advance(self, seconds, burner, airflow, drum):
        """burner, airflow, drum: effective percentages 0-100."""
        while seconds > 0:
            dt = min(STEP_S, seconds)
            seconds -= dt
            self._step(dt, burner, airflow, drum)

    def _step(self, dt, burner, airflow, drum):
        target = self._heat_target(burner, airflow)
        loaded = self.state == ROASTING
        load = (self.et - self.beans) / 300 if loaded else 0.0
        self.et += ((target - self.et) / 60 - load) * dt
        if loaded:
            # The drum wall runs hotter than the air; tumbling speeds contact.
            contact = 0.7 + 0.3 * drum / 100
            gain = (self.et + 25 - self.beans) / 250 * contact
            if 196 <= self.beans <= 206:
                gain += 0.04  # first crack is exothermic
            self.beans += gain * dt
            # The probe sits in the bean pile but also catches some air.
            reading = 0.8 * self.beans + 0.2 * self.et
            self.probe += (reading - self.probe) / 25 * dt
            if self.beans >= DROP_BEAN_C:
                self.drop()
        else:
            self.probe += (self.et - 20 - self.probe) / 20 * dt
            if self.state == COOLING:
                self.cooling_left_s -= dt
                if self.cooling_left_s <= 0:
                    self.state = PREHEAT


def float_registers(value):
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    return [high, low]


class SimulatorContext(ModbusSlaveContext):
    """The roaster's Modbus data; writes from clients are logged and applied."""

    def __init__(self, roaster, write_log):
        super().__init__(
            di=ModbusSequentialDataBlock(0, [0] * BLOCK_SIZE),
            co=ModbusSequentialDataBlock(0, [True, True, True] + [False] * (BLOCK_SIZE - 3)),
            hr=ModbusSequentialDataBlock(0, [75, 50, 60] + [0] * (BLOCK_SIZE - 3)),
            ir=ModbusSequentialDataBlock(0, [0] * BLOCK_SIZE),
            zero_mode=True,
        )
        self.roaster = roaster
        self.write_log = write_log
        self.zero_reads = 0
        self.et_nan = False
        self.publish()

    def getValues(self, fc_as_hex, address, count=1):
        values = super().getValues(fc_as_hex, address, count)
        if fc_as_hex == 4 and address < 4 and self.zero_reads > 0:
            self.zero_reads -= 1
            return [0 if address + i < 4 else v for i, v in enumerate(values)]
        return values

    def setValues(self, fc_as_hex, address, values):
        now_ms = int(time.time() * 1000)
        for offset, value in enumerate(values):
            self._log(now_ms, fc_as_hex, address + offset, value)
        super().setValues(fc_as_hex, address, values)
        if fc_as_hex in (5, 15):
            first, last = address, address + len(values)
            if first <= COIL_CHARGE < last and values[COIL_CHARGE - first]:
                self.roaster.charge()
            if first <= COIL_DROP < last and values[COIL_DROP - first]:
                self.roaster.drop()
            self.publish()

    def _log(self, now_ms, function, address, value):
        if self.write_log is None:
            return
        value = bool(value) if function in (5, 15) else int(value)
        line = {"time": now_ms, "function": function, "address": address, "value": value}
        self.write_log.write(json.dumps(line) + "\n")
        self.write_log.flush()

    def effective(self):
        """Burner, airflow and drum percentages as the machine runs them."""
        percents = self.store["h"].getValues(BURNER, 3)
        switches = self.store["c"].getValues(COIL_BURNER, 3)
        return [max(0, min(100, p)) if on else 0 for p, on in zip(percents, switches)]

    def publish(self):
        roaster = self.roaster
        et = math.nan if self.et_nan else roaster.et
        self.store["i"].setValues(0, float_registers(roaster.probe)
                                  + float_registers(et) + [roaster.state])
        self.store["c"].setValues(COIL_CHARGE, [roaster.state == ROASTING, False])


def parse_args():
    parser = argparse.ArgumentParser(description="Simulated drum roaster on Modbus TCP")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--time-scale", type=float, default=1.0)
    parser.add_argument("--write-log")
    parser.add_argument("--charge-after", type=float)
    args = parser.parse_args()
    if not (math.isfinite(args.time_scale) and args.time_scale > 0):
        parser.error("--time-scale must be a positive number")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be 0-65535")
    return args


async def simulate(context, time_scale, charge_after_s):
    started = last = time.monotonic()
    while True:
        await asyncio.sleep(0.05)
        now = time.monotonic()
        if charge_after_s is not None and now - started >= charge_after_s:
            charge_after_s = None
            context.roaster.charge()
        context.roaster.advance((now - last) * time_scale, *context.effective())
        context.publish()
        last = now


class Listener:
    """The Modbus TCP server, which a fault may take down and bring back."""

    def __init__(self, context, loop, port):
        self.context = context
        self.loop = loop
        self.port = port
        self.server = None
        self.serving = None

    async def start(self):
        self.server = ModbusTcpServer(
            context=ModbusServerContext(slaves=self.context, single=True),
            address=("127.0.0.1", self.port),
            allow_reuse_address=True,
            loop=self.loop,
        )
        self.serving = asyncio.ensure_future(self.server.serve_forever())
        await asyncio.wait([self.server.serving, self.serving], return_when=asyncio.FIRST_COMPLETED)
        if self.serving.done():
            self.serving.result()  # raises the bind error
        self.port = self.server.server.sockets[0].getsockname()[1]

    async def close(self):
        for handler in list(self.server.active_connections.values()):
            transport = getattr(handler, "transport", None)
            if transport is not None:
                transport.abort()
        await self.server.server_close()
        self.serving.cancel()

    async def unplug(self, seconds):
        await self.close()
        await asyncio.sleep(seconds)
        await self.start()


def watch_stdin(loop, context, listener):
    # A thread, because stdin may be a file or /dev/null, which the event
    # loop cannot watch.
    def apply(words):
        if words == ["charge"]:
            context.roaster.charge()
        elif words == ["drop"]:
            context.roaster.drop()
        elif len(words) == 2 and words[0] == "unplug":
            asyncio.ensure_future(listener.unplug(float(words[1])))
        elif len(words) == 2 and words[0] == "zero-reads":
            context.zero_reads = int(words[1])
        elif len(words) == 2 and words[0] == "et-nan":
            context.et_nan = words[1] == "on"
            context.publish()

    def read_lines():
        for line in sys.stdin:
            loop.call_soon_threadsafe(apply, line.split())

    threading.Thread(target=read_lines, daemon=True).start()


async def main():
    args = parse_args()
    write_log = open(args.write_log, "a", encoding="utf-8") if args.write_log else None
    context = SimulatorContext(Roaster(), write_log)
    loop = asyncio.get_running_loop()
    listener = Listener(context, loop, args.port)
    await listener.start()
    print(f"Roaster simulator listening on 127.0.0.1:{listener.port}", flush=True)

    stopping = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stopping.set)
    watch_stdin(loop, context, listener)
    ticking = asyncio.ensure_future(simulate(context, args.time_scale, args.charge_after))
    await stopping.wait()
    ticking.cancel()
    if listener.server.server is not None:
        await listener.close()


if __name__ == "__main__":
    asyncio.run(main())
