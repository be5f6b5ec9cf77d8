"""What the Python scripts of the tests and benchmarks share: the archives'
name hash, an archive writer, and the way end-to-end scripts run the build's
programs, hold a file as another program would, and count their failed checks."""
import os
import pathlib
import shlex
import struct
import subprocess

# The checks that failed in this run, each named as it failed.
failures = []


def check(condition, what):
    """Counts and names a failed check; the script goes on, so one run tells every fault."""
    if not condition:
        failures.append(what)
        print("FAIL " + what)


class Launcher:
    """The build's programs as users run them: on Windows through the launch
    command (Wine), with paths given on drive Z:."""

    def __init__(self, bin_folder, system, launch=""):
        self.windows = system == "Windows"
        self.bin_folder = bin_folder
        self.launch = shlex.split(launch) if launch else []

    def program(self, name):
        return os.path.join(self.bin_folder, name + (".exe" if self.windows else ""))

    def path(self, path):
        return "Z:" + str(path).replace("/", "\\") if self.windows else str(path)

    def command_of(self, name, *args):
        """The command line of a program, pathlib paths given as the program sees them."""
        words = [self.path(a) if isinstance(a, pathlib.Path) else a for a in args]
        return self.launch + [self.program(name)] + words


class Held:
    """A file held by another program (the build's hold_file: opened shared with
    nobody, with readers only, or under one of the archive locks, as `how` says)
    until the block ends."""

    def __init__(self, programs, path, *how):
        self.process = subprocess.Popen(programs.command_of("hold_file", path, *how), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def __enter__(self):
        line = self.process.stdout.readline()
        if line.strip() != b"held":
            raise RuntimeError("hold_file did not hold: " + self.process.stderr.read().decode("latin-1"))
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait(timeout=60)


def name_hash(name):
    """Letters a-z count as A-Z, other bytes as signed chars, summed from the
    last byte with powers of 131, modulo 2^32."""
    value = 0
    for byte in reversed(name):
        if 0x61 <= byte <= 0x7A:
            byte -= 0x20
        if byte >= 0x80:
            byte -= 256
        value = (value * 131 + byte) & 0xFFFFFFFF
    return value


def table_bytes(records, big_endian=True, count=None, reserved=(0, 0)):
    """An archive's header ("XPAC" big-endian, "CAPX" little-endian) with count
    (the records' own count unless given) and the reserved words, then the
    records, (hash, offset, size) or (hash, offset, size, word)."""
    order = ">" if big_endian else "<"
    out = bytearray(b"XPAC" if big_endian else b"CAPX")
    out += struct.pack(order + "iII", len(records) if count is None else count, *reserved)
    for record in records:
        out += struct.pack(order + "IIII", *record, *([0] if len(record) == 3 else []))
    return bytes(out)


def archive_bytes(records, data=b"", big_endian=True, count=None, reserved=(0, 0)):
    """An archive: table_bytes, then data."""
    return table_bytes(records, big_endian, count, reserved) + data


def write_archive(path, records, data=b"", big_endian=True, count=None):
    pathlib.Path(path).write_bytes(archive_bytes(records, data, big_endian, count))


def laid_out(entries, extra_records=()):
    """(hash, data) pairs laid out after the table; extra_records are raw
    (hash, offset, size) records that follow them in the table."""
    offset = 16 + 16 * (len(entries) + len(extra_records))
    records, data = [], b""
    for hash_value, payload in entries:
        records.append((hash_value, offset + len(data), len(payload)))
        data += payload
    return records + list(extra_records), data
