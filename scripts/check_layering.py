#!/usr/bin/env python3
"""Checks the include graph of the program's code: no circle between units
(a header and its .cpp) and none between folders. Prints each circle found and
exits 1 when there is one.

    python3 scripts/check_layering.py [repository root]
"""
import os
import re
import sys

CODE_FOLDERS = ["msgbox", "payload", "rendezvous", "client", "proof", "picture", "save", "service", "app"]
INCLUDE = re.compile(r'^\s*#include "([^"]+)"', re.M)


def units(root):
    """Maps each unit (its path without extension) to the units it includes."""
    graph = {}
    for top in CODE_FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                unit = os.path.relpath(path, root).rsplit(".", 1)[0]
                with open(path, encoding="utf-8") as source:
                    included = INCLUDE.findall(source.read())
                targets = graph.setdefault(unit, set())
                for header in included:
                    other = header.rsplit(".", 1)[0]
                    if other != unit and os.path.exists(os.path.join(root, header)):
                        targets.add(other)
    return graph


def circles(graph):
    """The strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in graph.get(node, ()):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    unit_graph = units(root)
    folder_graph = {}
    for unit, targets in unit_graph.items():
        folder = os.path.dirname(unit)
        folder_graph.setdefault(folder, set()).update(
            os.path.dirname(t) for t in targets if os.path.dirname(t) != folder)
    unit_circles = circles(unit_graph)
    folder_circles = circles(folder_graph)
    for kind, found in (("unit", unit_circles), ("folder", folder_circles)):
        for circle in found:
            print(f"{kind} circle: " + " -> ".join(circle))
    print(f"{len(unit_graph)} units in {len(folder_graph)} folders: "
          f"{len(unit_circles)} unit circles, {len(folder_circles)} folder circles")
    return 1 if unit_circles or folder_circles else 0


if __name__ == "__main__":
    sys.exit(main())
