#!/usr/bin/env python3
"""Writes a placeholder firmware image as Intel HEX: contiguous data records from address 0,
16 bytes each except the short records named with --short, filled with deterministic
pseudo-random bytes, followed by the end record. The same arguments always give the same file.

The controller image (firmware/controller.hex) is made with the defaults:
    tools/hexgen/hexgen.py > firmware/controller.hex
The Dovez controller image (firmware/dovez.hex), 2300 whole records:
    tools/hexgen/hexgen.py --end 0x8FC0 --no-short --seed 0xD0BE2013 > firmware/dovez.hex
"""
import argparse
import sys


def records(end, shorts):
    """(address, length) of every record covering 0..end-1."""
    address = 0
    while address < end:
        length = shorts.get(address, 16)
        length = min(length, end - address)
        yield address, length
        address += length


def data_bytes(seed):
    """xorshift32: a byte stream that needs no library and never changes."""
    state = seed
    while True:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        yield state & 0xFF


def hex_line(address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, 0]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--end", type=lambda s: int(s, 0), default=0x74BE,
                        help="first address after the image (default 0x74BE)")
    parser.add_argument("--short", action="append", default=None, metavar="ADDRESS:LENGTH",
                        help="a record shorter than 16 bytes (default 0x7390:14)")
    parser.add_argument("--no-short", action="store_true", help="every record 16 bytes")
    parser.add_argument("--seed", type=lambda s: int(s, 0), default=0x5A1D2013)
    args = parser.parse_args()
    shorts = {}
    default_shorts = [] if args.no_short else ["0x7390:14"]
    for item in args.short if args.short is not None else default_shorts:
        address, length = item.split(":")
        shorts[int(address, 0)] = int(length, 0)

    stream = data_bytes(args.seed)
    out = sys.stdout
    for address, length in records(args.end, shorts):
        out.write(hex_line(address, [next(stream) for _ in range(length)]) + "\n")
    out.write(":00000001FF\n")


if __name__ == "__main__":
    main()
