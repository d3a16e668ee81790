"""Prints the protocol benchmark figures from Google Benchmark's JSON on stdin."""
import json
import sys

GOALS = {
    "BM_ModbusReadsVsLibmodbus": ("Modbus vs libmodbus", 1.2),
    "BM_S7ReadsVsNodes7": ("S7 vs nodes7", 1.4),
}

for bench in json.load(sys.stdin)["benchmarks"]:
    label, goal = GOALS[bench["run_name"].split("/")[0]]
    if "ratio" not in bench:
        print(f"{label}: not measured ({bench.get('error_message', '')})")
        continue
    print(f"{label}: {bench['ours_reads_per_s']:.0f} vs {bench['anchor_reads_per_s']:.0f} reads/s, "
          f"ratio {bench['ratio']:.2f} (goal {goal})")
