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

    # Entries that name each other: a script names a script and a sound (a
    # C-string path, "..", a '/' path), a model names its texture in UTF-16;
    # one named sound holds PNG bytes, so its name contradicts its data.
    (nr / "refs.list").write_bytes(b"scripts\\main.lua\r\nmodels\\tree.mdl\r\n")
    archive_with_data(write_archive, nr / "refs.xpac", [
        (name_hash(b"scripts\\main.lua"),
         b'dofile("scripts/util.lua")\nplay("..\\\\sfx\\\\boom.wav") -- and sfx/step.wav\n'),
        (name_hash(b"scripts\\util.lua"), b"return {}\n"),
        (name_hash(b"models\\tree.mdl"), b"MDL\x01\x11\0\0\0" + "textures/bark.dds".encode("utf-16-le") + b"\0\0"),
        (name_hash(b"sfx\\boom.wav"), b"RIFF\0\0\0\0WAVEfmt "),
        (name_hash(b"sfx\\step.wav"), b"\x89PNG\r\n\x1a\n...."),
        (name_hash(b"textures\\bark.dds"), b"DDS \0\0\0\0"),
        (name_hash(b"never\\named.bin"), b""),
    ], big_endian=False)
