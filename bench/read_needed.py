#!/usr/bin/env python3
"""The reference for game --check: reads every byte the check needs of a game folder, and nothing
else, with a pread loop: the text files under data/, every model entry of the archives whole, and
the headers of every texture of every dictionary (each texture native's section header, its
struct's header and its platform, filter and name fields).

    read_needed.py GAMEDIR
"""
import os
import struct
import sys

root = sys.argv[1]
for folder, _, names in os.walk(os.path.join(root, "data")):
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            f.read()
for name in ("gta3", "gta_int", "player"):
    with open(os.path.join(root, "models", name + ".dir"), "rb") as f:
        directory = f.read()
    data = os.open(os.path.join(root, "models", name + ".img"), os.O_RDONLY)
    for at in range(0, len(directory), 32):
        offset, size = struct.unpack_from("<ii", directory, at)
        entry = directory[at + 8:at + 32].split(b"\0")[0].lower()
        start = offset * 2048
        if entry.endswith(b".dff"):
            os.pread(data, size * 2048, start)
        elif entry.endswith(b".txd"):
            # The dictionary's header and struct, then each texture native's headers and name.
            head = os.pread(data, 28, start)
            count = struct.unpack_from("<H", head, 24)[0]
            position = start + 12 + 12 + struct.unpack_from("<I", head, 16)[0]
            for _ in range(count):
                native = os.pread(data, 12 + 12 + 8 + 32, position)
                position += 12 + struct.unpack_from("<I", native, 4)[0]
    os.close(data)
