#!/usr/bin/env python3
"""Compares two state dumps of the automation runner field by field.

Usage: compare-dumps.py EXPECTED.json ACTUAL.json [--ignore DOTTED.PATH ...]
       (a path's "[]" stands for every item of a list: --ignore "net.recent[].error")

Objects are matched by their path, so a difference names the object and the component field
(`Room3D/PufkinPlace/Bear: components.BearController.dirtAlphas[0]`). Every field counts but the ones
named with --ignore: runs with the same --seed and --clock repeat exactly (docs/automation.md). Exit 0 when equal, 1 with the list of
differences otherwise, 2 when a file cannot be read.
"""
import json
import sys


def walk(a, b, where, out, leaves=[0]):
    if not isinstance(a, (dict, list)):
        leaves[0] += 1
    if type(a) is not type(b) and not (isinstance(a, (int, float)) and isinstance(b, (int, float))):
        out.append(f"{where}: {json.dumps(a, ensure_ascii=False)[:80]} != {json.dumps(b, ensure_ascii=False)[:80]}")
    elif isinstance(a, dict):
        for k in sorted(set(a) | set(b)):
            if k not in a or k not in b:
                out.append(f"{where}.{k}: only in the {'second' if k not in a else 'first'} dump")
            else:
                walk(a[k], b[k], f"{where}.{k}" if where and not where.endswith(" ") else where + k, out)
    elif isinstance(a, list):
        if len(a) != len(b):
            out.append(f"{where}: {len(a)} items != {len(b)} items")
        for i, (x, y) in enumerate(zip(a, b)):
            walk(x, y, f"{where}[{i}]", out)
    elif a != b:
        out.append(f"{where}: {json.dumps(a, ensure_ascii=False)[:80]} != {json.dumps(b, ensure_ascii=False)[:80]}")


def drop(node, keys):
    """Removes the field at keys (a "[]" key stands for every item of a list)."""
    if not keys:
        return
    key, rest = keys[0], keys[1:]
    if key == "[]":
        for item in node if isinstance(node, list) else []:
            drop(item, rest)
    elif isinstance(node, dict) and key in node:
        if rest:
            drop(node[key], rest)
        else:
            del node[key]


def by_path(objects):
    return {o.get("path", f"#{i}"): o for i, o in enumerate(objects)}


def main(argv):
    args = argv[1:]
    ignore = set()
    while "--ignore" in args:
        i = args.index("--ignore")
        ignore.add(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        a, b = (json.load(open(p, encoding="utf-8")) for p in args)
    except (OSError, ValueError) as e:
        print(f"compare-dumps: {e}", file=sys.stderr)
        return 2

    diffs = []
    for d in (a, b):
        for dotted in ignore:
            drop(d, dotted.replace("[]", ".[]").split("."))
    objects_a, objects_b = by_path(a.pop("objects", [])), by_path(b.pop("objects", []))
    walk(a, b, "", diffs)
    order_a = [p for p in objects_a if p in objects_b]
    order_b = [p for p in objects_b if p in objects_a]
    if order_a != order_b:
        diffs.append("objects: the same objects in another order")
    for path in objects_a.keys() | objects_b.keys():
        if path not in objects_b or path not in objects_a:
            diffs.append(f"{path}: only in the {'first' if path not in objects_b else 'second'} dump")
            continue
        walk(objects_a[path], objects_b[path], path + ": ", diffs)

    fields = walk.__defaults__[0][0]
    if diffs:
        print(f"compare-dumps: {len(diffs)} differences between {args[0]} and {args[1]}:")
        for line in sorted(diffs)[:200]:
            print("  " + line)
        return 1
    print(f"compare-dumps: equal ({len(objects_a)} objects, {fields} values)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
