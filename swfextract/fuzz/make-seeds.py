#!/usr/bin/env python3
"""Writes a seed corpus for the fuzzer: the shared SWF files, and the zlib ones
also stored uncompressed (mutations of plain tags reach much deeper)."""
import os
import sys
import zlib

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
