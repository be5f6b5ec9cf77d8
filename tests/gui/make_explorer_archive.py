#!/usr/bin/env python3
"""Writes the archives the explorer's end-to-end run opens, with its names list.

Usage: make_explorer_archive.py FOLDER LIST
  FOLDER/mods.xpac     (big-endian) a text, a binary, a PPM and a BMP image,
                       a WAV sound, one entry no list names, one refused name
  FOLDER/many.xpac     (little-endian) 20,000 entries, 4 KiB each, in 40 folders
  FOLDER/damaged.xpac  mods.xpac cut inside its fourth record
"""
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from xpac_fixtures import laid_out, name_hash, write_archive  # noqa: E402


def ppm(width, height):
    """A colour gradient, so a screenshot shows the picture is drawn."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes((x * 255 // width, y * 255 // height, 160))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)


def bmp(width, height):
    """A 24-bit bitmap of red and blue stripes, rows bottom up."""
    row = bytearray()
    for x in range(width):
        row += bytes((255, 0, 0)) if (x // 8) % 2 else bytes((0, 0, 255))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    data = bytes(row) * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def wav():
    samples = b"".join(struct.pack("<h", (i * 300) % 8000 - 4000) for i in range(8000))
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, 8000, 16000, 2, 16)
    body = b"WAVE" + fmt + struct.pack("<4sI", b"data", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


MODS = [
    (b"docs\\ReadMe.txt", b"Brevanta 3 mod notes\r\nline two\r\nline three\r\n"),
    (b"data\\tables\\items.bin", bytes(range(256)) * 4),
    (b"textures\\sky.ppm", ppm(96, 64)),
    (b"textures\\stripes.bmp", bmp(64, 32)),
    (b"sound\\beep.wav", wav()),
    (b"secret\\hidden.dat", b"no list names this one"),
    (b"..\\outside.txt", b"a name that climbs out"),
]


def main():
    folder, list_path = pathlib.Path(sys.argv[1]), sys.argv[2]
    folder.mkdir(parents=True, exist_ok=True)
    records, data = laid_out([(name_hash(name), body) for name, body in MODS])
    write_archive(folder / "mods.xpac", records, data, big_endian=True)
    names = [name for name, _ in MODS if not name.startswith(b"secret")]
    many = [b"pack%d\\item%05d.dat" % (i % 40, i) for i in range(20000)]
    # Laid out here: joined once, where adding piece by piece would copy 80 MB each time.
    bodies = [(b"%05d" % i) * 819 + b"\n" for i in range(len(many))]
    offset, records = 16 + 16 * len(many), []
    for name, body in zip(many, bodies):
        records.append((name_hash(name), offset, len(body)))
        offset += len(body)
    write_archive(folder / "many.xpac", records, b"".join(bodies), big_endian=False)
    whole = (folder / "mods.xpac").read_bytes()
    (folder / "damaged.xpac").write_bytes(whole[:16 + 3 * 16 + 5])
    with open(list_path, "wb") as out:
        out.write(b"".join(name + b"\r\n" for name in names + many))


if __name__ == "__main__":
    main()
