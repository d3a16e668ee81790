#!/usr/bin/env bash
# Checks the floors of the back end (src/) and the hosted service (service/):
# a file may include its own folder and the floors below it; on one floor a
# folder may include only the folders listed after it. A folder on no floor
# fails too, so a new one has to be placed here. One check per tree; ends with
# "N passed, N failed". (The interface has its own check, in test-frontend.sh.)
set -uo pipefail
cd "$(dirname "$0")/.."
exec python3 - <<'PY'
import pathlib, re, sys

FLOORS = {  # ground first
    'src': [
        ['core'],
        ['runtime'],
        ['ipc'],  # requests, results, decoding: knows no subsystem
        ['serial', 'alog', 'db', 'ai'],  # the subsystems
        ['shell', 'assets'],  # knows no command
        ['commands'],
        ['main.cpp', 'app'],  # start-up and the command table
    ],
    'service': [
        ['common'],
        ['storage'],
        ['server'],  # HTTP and WebSocket plumbing: knows no API
        ['context'],  # what the APIs share: the service context, tokens and the caller, mail, the channel hub
        ['presets', 'auth', 'realtime', 'rest'],
        ['main.cpp', 'router.h', 'router.cpp'],  # start-up and the routing table
    ],
}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)

def check(tree, floors):
    root = pathlib.Path(tree)
    place = {}
    for level, floor in enumerate(floors):
        for position, entry in enumerate(floor):
            place[entry] = (level, -position)  # lower is further down
    problems = []
    for path in sorted(root.rglob('*')):
        if path.suffix not in ('.h', '.hpp', '.cpp', '.cc', '.in') or not path.is_file():
            continue
        rel = path.relative_to(root)
        here = rel.parts[0]
        if here not in place:
            problems.append(f'{tree}/{rel}: {here} is on no floor')
            continue
        text = path.read_text(encoding='utf-8', errors='replace')
        for match in INCLUDE.finditer(text):
            target = match.group(1).split('/')[0]
            if '/' not in match.group(1) or target == here or not (root / target).is_dir():
                continue  # own folder, or a header found beside the file
            line = text.count('\n', 0, match.start()) + 1
            if target not in place:
                problems.append(f'{tree}/{rel}:{line}: includes {match.group(1)}, and {target} is on no floor')
            elif place[target] > place[here]:
                problems.append(f'{tree}/{rel}:{line}: includes {match.group(1)}, above {here}')
    for problem in problems:
        print(problem)
    print(f'floors of {tree}/: ' + ('ok' if not problems else f'{len(problems)} include(s) point up'))
    return not problems

results = [check(tree, floors) for tree, floors in FLOORS.items()]
passed = sum(results)
print(f'{passed} passed, {len(results) - passed} failed')
sys.exit(0 if passed == len(results) else 1)
PY
