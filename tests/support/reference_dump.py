#!/usr/bin/env python3
# The reference rows: for each file named, in turn, the dump of its bytes
# (offset, pairs in groups of eight, the characters between bars), offsets
# starting again at 0 for each file. Uppercase digits, as Kelvora shows them.
import sys

width = int(sys.argv[1])
rows = []
for name in sys.argv[2:]:
    with open(name, 'rb') as f:
        data = f.read()
    for off in range(0, len(data), width):
        chunk = data[off:off + width]
        groups = [' '.join('%02X' % b for b in chunk[g:g + 8]) for g in range(0, len(chunk), 8)]
        pairs = '  '.join(groups).ljust(3 * width - 1 + width // 8 - 1)
        chars = ''.join(chr(b) if 32 <= b < 127 else '.' for b in chunk)
        rows.append('%08X  %s  |%s|' % (off, pairs, chars))
sys.stdout.write('\n'.join(rows))
