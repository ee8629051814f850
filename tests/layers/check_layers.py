#!/usr/bin/env python3
"""Checks every project #include against the layer order: a file may
include headers of its own layer and of the layers below it only.

    check_layers.py SOURCE_DIR LAYER...

The layers are given lowest first, as CMakeLists.txt lists them.  The
platform interface (platform/platform.h) lies below them all, and
values/node.h, the value record, belongs to the lowest layer.  Platform
implementations (platform/<name>/) include only platform headers."""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# Headers that lie lower than their directory.
HEADER_LAYER = {"platform/platform.h": "platform", "values/node.h": None}  # None: the lowest layer
GENERATED = {"parser/awkgram.h": "parser"}


def main():
    top, layers = sys.argv[1], sys.argv[2:]
    rank = {"platform": -1}
    rank.update({name: i for i, name in enumerate(layers)})
    HEADER_LAYER["values/node.h"] = layers[0]
    problems = []
    checked = 0
    for directory in layers + ["platform"]:
        for root, _, files in os.walk(os.path.join(top, directory)):
            for name in sorted(files):
                if not name.endswith((".h", ".cc", ".y")):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, top)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                own = rel.split("/")[0]
                in_platform_layer = rel.startswith("platform/") and rel.count("/") > 1
                for header in INCLUDE.findall(text):
                    checked += 1
                    if in_platform_layer:
                        if not header.startswith("platform/"):
                            problems.append(f"{rel}: a platform layer includes {header}")
                        continue
                    layer = HEADER_LAYER.get(header) or GENERATED.get(header) or header.split("/")[0]
                    if layer not in rank:
                        problems.append(f"{rel}: {header} belongs to no layer")
                    elif rank[layer] > rank[own]:
                        problems.append(f"{rel} ({own}) includes {header} ({layer}), a higher layer")
    for p in problems:
        print(p)
    print(f"{checked} includes checked, {len(problems)} against the layer order")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
