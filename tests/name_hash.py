"""The archives' name hash, for the Python scripts of the tests and benchmarks:
letters a-z count as A-Z, other bytes as signed chars, summed from the last
byte with powers of 131, modulo 2^32."""


def name_hash(name):
    value = 0
    for byte in reversed(name):
        if 0x61 <= byte <= 0x7A:
            byte -= 0x20
        if byte >= 0x80:
            byte -= 256
        value = (value * 131 + byte) & 0xFFFFFFFF
    return value
