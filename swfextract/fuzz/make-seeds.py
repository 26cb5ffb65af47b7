#!/usr/bin/env python3
"""Writes a seed corpus for the fuzzer: the shared SWF files, the zlib ones
also stored uncompressed (mutations of plain tags reach much deeper), and a few
held in a DefineBinaryData tag of a small movie (movies inside movies)."""
import os
import struct
import sys
import zlib


def holding(inner):
    """A movie whose one DefineBinaryData tag (id 1) holds `inner`."""
    body = b'\x00' + struct.pack('<HH', 0x0c00, 1)  # empty frame rectangle, rate, frames
    data = struct.pack('<HI', 1, 0) + inner
    body += struct.pack('<HI', 87 << 6 | 0x3f, len(data)) + data + b'\x00\x00'
    return b'FWS\x0a' + struct.pack('<I', 8 + len(body)) + body


source, target = sys.argv[1], sys.argv[2]
os.makedirs(target, exist_ok=True)
count = 0
for folder, _, names in os.walk(source):
    for name in names:
        if not name.endswith('.swf'):
            continue
        with open(os.path.join(folder, name), 'rb') as f:
            data = f.read()
        if len(data) > 200_000:
            continue
        variants = [data]
        if count < 40:
            variants.append(holding(data))
        if data[:3] == b'CWS':
            try:
                variants.append(b'FWS' + data[3:8] + zlib.decompressobj().decompress(data[8:]))
            except zlib.error:
                pass
        for v in variants:
            count += 1
            with open(os.path.join(target, f'seed{count:04d}.swf'), 'wb') as f:
                f.write(v)
print(f'{count} seeds in {target}')
