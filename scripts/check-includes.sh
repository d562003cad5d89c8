#!/usr/bin/env bash
# Checks the order of the house: every include of the product's code points down
#   app -> front ends (ui/fltk, ui/console) -> shell -> scripts, db, report -> deploy -> ui -> platform
# (a folder may include its own headers; scripts, db and report never include one another), no
# code outside src/platform includes an operating system's header or chooses code by #if, and
# only the graphical front end includes the toolkit's headers (<FL/...>).
# Tests and benchmarks are read too: a test of a room (tests/<room>/) includes nothing of a room
# above it, and only the kit (tests/kit), the end-to-end tests (tests/e2e), the Windows test
# programs (tests/windows) and bench/ reach every floor; none of them includes the toolkit.
# Prints each fault and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import os, re, sys

rank = {"platform": 0, "ui": 1, "deploy": 2, "scripts": 3, "db": 3, "report": 3, "shell": 4,
        "ui/fltk": 5, "ui/console": 5, "app": 6, "tools": 6}
system_headers = re.compile(r'#\s*include\s*<(windows\.h|win.*\.h|unistd\.h|sys/.*|X11/.*|fcntl\.h|dirent\.h|pwd\.h|signal\.h|spawn\.h)>')
toolkit_header = re.compile(r'\s*#\s*include\s*<FL/')

# The room each test folder tests; the kit, the end-to-end tests, the Windows test programs and
# the benchmarks stand above every room.
test_rooms = {"ui": "ui/fltk", "kit": "app", "e2e": "app", "windows": "app"}
# Tests that check a lower room's service as a higher room sees it, and the room they reach.
reaches_up = {
    # The window a real window manager minimised, as the deploy helpers the scripts use see it.
    "tests/platform/posix/desktop_test.cpp": {"deploy"},
}

def layer(path):
    parts = path.split("/")
    if parts[0] == "src":
        if parts[1] == "ui" and len(parts) > 3:
            return "ui/" + parts[2]
        return parts[1]
    if parts[0] == "tests":
        return test_rooms.get(parts[1], parts[1])
    if parts[0] == "bench":
        return "app"
    return parts[0]

def target_layer(target):
    if target.startswith("tools/"):
        return "tools"
    return layer("src/" + target)

faults = []

def check(path, product):
    mine = layer(path)
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        where = f"{path}:{number}: "
        if toolkit_header.match(line) and mine != "ui/fltk":
            faults.append(where + "includes the toolkit's header outside the graphical front end")
        if product and mine != "platform":
            if re.match(r'\s*#\s*if', line):
                faults.append(where + "chooses code by #if outside src/platform")
            if system_headers.match(line.strip()):
                faults.append(where + "includes an operating system's header outside src/platform")
        m = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
        if not m or "/" not in m.group(1):
            continue
        target = m.group(1)
        if target.startswith("kit/"):
            continue
        theirs = target_layer(target)
        if theirs == mine or theirs not in rank or mine not in rank:
            continue
        if product and rank[theirs] >= rank[mine]:
            faults.append(where + f"{mine} includes {target}, which is not below it")
        if not product and rank[theirs] > rank[mine] and theirs not in reaches_up.get(path, ()):
            faults.append(where + f"a test of {mine} includes {target}, which is above it")

for top, product in (("src", True), ("app", True), ("tools", True), ("tests", False), ("bench", False)):
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".cpp", ".h", ".c")):
                check(os.path.join(folder, name), product)
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
PY
