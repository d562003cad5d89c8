#!/usr/bin/env bash
# Checks the order of the house: every include of the product's code points down
#   app -> front ends (ui/fltk, ui/console) -> shell -> scripts, db, report -> deploy -> ui -> platform
# (a folder may include its own headers; scripts, db and report never include one another), and
# no code outside src/platform includes an operating system's header or chooses code by #if.
# Prints each fault and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 - <<'PY'
import os, re, sys

rank = {"platform": 0, "ui": 1, "deploy": 2, "scripts": 3, "db": 3, "report": 3, "shell": 4,
        "ui/fltk": 5, "ui/console": 5, "app": 6, "tools": 6}
system_headers = re.compile(r'#\s*include\s*<(windows\.h|win.*\.h|unistd\.h|sys/.*|X11/.*|fcntl\.h|dirent\.h|pwd\.h|signal\.h|spawn\.h)>')

def layer(path):
    parts = path.split("/")
    if parts[0] == "src":
        if parts[1] == "ui" and len(parts) > 3:
            return "ui/" + parts[2]
        return parts[1]
    return parts[0]

faults = []
for top in ("src", "app", "tools"):
    for folder, _, files in os.walk(top):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            mine = layer(path)
            for number, line in enumerate(open(path, encoding="utf-8"), 1):
                where = f"{path}:{number}: "
                if mine != "platform":
                    if re.match(r'\s*#\s*if', line):
                        faults.append(where + "chooses code by #if outside src/platform")
                    if system_headers.match(line.strip()):
                        faults.append(where + "includes an operating system's header outside src/platform")
                m = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
                if not m or "/" not in m.group(1):
                    continue
                target = m.group(1)
                if target.startswith("tools/"):
                    theirs = "tools"
                else:
                    theirs = layer("src/" + target)
                if theirs == mine or theirs not in rank:
                    continue
                if rank[theirs] >= rank[mine]:
                    faults.append(where + f"{mine} includes {target}, which is not below it")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
PY
