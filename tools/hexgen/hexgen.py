#!/usr/bin/env python3
"""Writes a placeholder firmware image as Intel HEX: contiguous data records from address 0,
16 bytes each except the short records named with --short, filled with deterministic
pseudo-random bytes up to --fill-from and with 0xFF from there on (erased flash), followed by
the end record. The same arguments always give the same file.

The two built-in images are made with their presets:
    tools/hexgen/hexgen.py > firmware/controller.hex
    tools/hexgen/hexgen.py --image sensor > firmware/sensor.hex
    tools/hexgen/hexgen.py --image dovez > firmware/dovez.hex
"""
import argparse
import sys

# Shape of each built-in image: first address after it, short records, where the 0xFF tail
# starts (None: no tail) and the seed of its bytes.
PRESETS = {
    "controller": {"end": 0x74BE, "short": ["0x7390:14"], "fill_from": None, "seed": 0x5A1D2013},
    # 3838 records up to 0xEFDF; the last byte that is not 0xFF is at 0x38B5.
    "sensor": {"end": 0xEFE0, "short": [], "fill_from": 0x38B6, "seed": 0x5E4A2078},
    # The Dovez controller image: 2300 whole records.
    "dovez": {"end": 0x8FC0, "short": [], "fill_from": None, "seed": 0xD0BE2013},
}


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


def image_bytes(seed, fill_from):
    """The byte at each address: pseudo-random below fill_from, 0xFF from it on. The last
    byte before the tail is never 0xFF, so the tail starts exactly at fill_from."""
    stream = data_bytes(seed)
    address = 0
    while True:
        if fill_from is not None and address >= fill_from:
            yield 0xFF
        else:
            value = next(stream)
            if fill_from is not None and address == fill_from - 1 and value == 0xFF:
                value = 0x00
            yield value
        address += 1


def hex_line(address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, 0]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper()


def main():
    number = lambda s: int(s, 0)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", choices=sorted(PRESETS), default="controller",
                        help="preset for the options below (default controller)")
    parser.add_argument("--end", type=number, help="first address after the image")
    parser.add_argument("--short", action="append", default=None, metavar="ADDRESS:LENGTH",
                        help="a record shorter than 16 bytes")
    parser.add_argument("--fill-from", type=number, help="first address of the 0xFF tail")
    parser.add_argument("--seed", type=number)
    args = parser.parse_args()
    preset = PRESETS[args.image]
    end = args.end if args.end is not None else preset["end"]
    fill_from = args.fill_from if args.fill_from is not None else preset["fill_from"]
    seed = args.seed if args.seed is not None else preset["seed"]
    shorts = {}
    for item in args.short if args.short is not None else preset["short"]:
        address, length = item.split(":")
        shorts[int(address, 0)] = int(length, 0)

    stream = image_bytes(seed, fill_from)
    out = sys.stdout
    for address, length in records(end, shorts):
        out.write(hex_line(address, [next(stream) for _ in range(length)]) + "\n")
    out.write(":00000001FF\n")


if __name__ == "__main__":
    main()
