"""Fixtures of name_recovery.cases: a names list whose names teach the
recovery strategies, and an archive of its hashes, a few planted names'
hashes and fifty hashes of names nobody knows."""
import random


def make_name_recovery_fixtures(folder, write_archive):
    nr = folder / "nr"
    nr.mkdir(parents=True, exist_ok=True)
    known = [
        b"data\\orc\\model.bin", b"docs\\orc.txt",
        b"data\\elf\\model.bin", b"docs\\elf.txt",
        b"data\\troll\\model.bin", b"docs\\troll.txt",
        b"data\\goblin\\model.bin",
        # A hostile list: its neighbour "..\\step_3.txt" would climb out of the output folder.
        b"..\\step_1.txt", b"..\\step_2.txt",
    ]
    (nr / "known.list").write_bytes(b"\r\n".join(known) + b"\r\n")
    planted = [b"docs\\goblin.txt", b"..\\step_3.txt", b"w0001234"]
    noise = random.Random(13)
    hashes = [name_hash(n) for n in known + planted] + [noise.getrandbits(32) for _ in range(50)]
    write_archive(nr / "mod.xpac", [(h, 16 + 16 * len(hashes), 0) for h in hashes])
