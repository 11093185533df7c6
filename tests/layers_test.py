#!/usr/bin/env python3
"""Fails when a folder's library links a library of a higher floor.

The floors, from the bottom: platform <- model <- engine <- the pacer <- screens, sharing,
diagnostics, ads <- shell <- run. Libraries on one floor may link each other; outside libraries
(cairo, libxml2, ...) are not ours and are skipped. Reads the list that the configure step writes.
"""
import sys

FLOORS = [
    ("platform", 0),
    ("model", 1),
    ("engine/pacer", 3),
    ("engine/shell", 5),
    ("engine/run", 6),
    ("engine", 2),
    ("screens", 4),
    ("sharing", 4),
    ("diagnostics", 4),
    ("ads", 4),
]


def floor_of(folder):
    for prefix, floor in FLOORS:
        if folder == prefix or folder.startswith(prefix + "/"):
            return floor
    return None


def main(path):
    folders = {}
    links = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            name, folder, *linked = parts
            folders[name] = folder
            links[name] = linked
    if not folders:
        print(f"{path}: no libraries listed")
        return 1
    faults = []
    for name, folder in sorted(folders.items()):
        own = floor_of(folder)
        if own is None:
            faults.append(f"{name} ({folder}) lies on no known floor")
            continue
        for other in links[name]:
            if other not in folders:
                continue
            theirs = floor_of(folders[other])
            if theirs is not None and theirs > own:
                faults.append(f"{name} ({folder}) links {other} ({folders[other]}), a higher floor")
    for fault in faults:
        print(fault)
    print(f"{len(folders)} libraries checked, {len(faults)} links point upward")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
