#!/usr/bin/python3
"""Writes a one-hour roast log sampled at 1 Hz with four extra devices, the
way the originating program writes it (repr of a dict), to the path given.
A second argument shortens it to that many seconds (events scaled along)."""
import math
import random
import sys

rng = random.Random(42)
n = int(sys.argv[2]) if len(sys.argv) > 2 else 3600
timex = [round(i * 1.0 + rng.uniform(0, 0.004), 3) for i in range(n)]
bt = [round(20 + 200 * (1 - math.exp(-i / 900)) + rng.uniform(-0.3, 0.3), 2) for i in range(n)]
et = [round(180 + 60 * (1 - math.exp(-i / 600)) + rng.uniform(-0.5, 0.5), 2) for i in range(n)]
for i in range(0, n, 97):
    bt[i] = -1
devices = 4
extratemp1 = [[round(rng.uniform(0, 100), 1) for _ in range(n)] for _ in range(devices)]
extratemp2 = [[round(rng.uniform(0, 100), 1) for _ in range(n)] for _ in range(devices)]
specialevents = sorted(rng.sample(range(n), 60))
log = {
    'recording_version': '2.10.6', 'version': '2.10.6', 'mode': 'C', 'locale': 'en',
    'title': "Benchmark roast 'one hour'", 'roastertype': 'Bench Roaster', 'roastersize': 5.0,
    'beans': 'Colombia Huila', 'weight': [4000.0, 3400.0, 'g'], 'volume': [0.0, 0.0, 'l'],
    'density': [0.0, 'g', 1.0, 'l'], 'roastdate': 'Thu Mar 05 2026', 'roastisodate': '2026-03-05',
    'roasttime': '09:30:00', 'roastepoch': 1772703000, 'roasttzoffset': 0, 'roastUUID': 'a' * 32,
    'samplinginterval': 1.0, 'timeindex': [i * n // 3600 for i in (60, 900, 2400, 2600, 0, 0, 3000, 0)],
    'timex': timex, 'temp1': et, 'temp2': bt,
    'etypes': ['Air', 'Drum', 'Damper', 'Burner', '--'],
    'extradevices': [25, 26, 27, 28],
    'extraname1': ['Power %', 'Airflow %', '{3}', 'Exhaust'],
    'extraname2': ['Drum Speed RPM', 'Pressure mbar', 'Inlet', 'Outlet'],
    'extratimex': [timex] * devices, 'extratemp1': extratemp1, 'extratemp2': extratemp2,
    'extramathexpression1': [''] * devices, 'extramathexpression2': [''] * devices,
    'specialevents': specialevents, 'specialeventstype': [rng.randrange(4) for _ in specialevents],
    'specialeventsvalue': [round(rng.uniform(1, 11), 1) for _ in specialevents],
    'specialeventsStrings': [str(i) for i in specialevents],
    'computed': {'CHARGE_ET': 180.0, 'CHARGE_BT': 20.0, 'TP_time': 120.0, 'DROP_BT': 205.0},
    'heavyFC': False, 'lowFC': False, 'oily': False, 'tipping': False, 'notes': None,
}
with open(sys.argv[1], 'w', encoding='utf-8') as f:
    f.write(repr(log))
