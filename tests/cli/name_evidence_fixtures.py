"""Fixtures of name_evidence.cases: a names list with evidence beside it
(fixed times, a guess's run, a person's acceptance, a rival), the archive
whose data names some of them, a community list to merge, and a list whose
evidence is damaged."""


def make_name_evidence_fixtures(folder, write_archive):
    ev = folder / "ev"
    ev.mkdir(parents=True, exist_ok=True)
    h = name_hash
    # "x\xc4By" is a rival of "xGAy": one hash, another name.
    (ev / "game.list").write_bytes(b"\r\n".join([
        b"scripts\\main.lua", b"scripts\\util.lua", b"sfx\\boom.wav", b"xGAy", b"x\xc4By", b"odd.txt"]) + b"\r\n")
    run = b"run=20240501-100000-abcd"
    lines = [
        b"%08X\tguessed\t2024-05-01T10:00:00Z\t%%2D\t%s strategy=numbers tier=1 precision=0.998500\tsfx\\boom.wav"
        % (h(b"sfx\\boom.wav"), run),
        b"%08X\taccepted\t2024-05-01T10:05:00Z\tC:\\Games\\data%%25.xpac\t%s\tx\xc4By" % (h(b"x\xc4By"), run),
        b"%08X\tlisted\t-\t-\t-\todd.txt" % h(b"odd.txt"),
        # A line of a name the list no longer holds: ignored.
        b"%08X\tlisted\t-\t-\t-\tgone.txt" % h(b"gone.txt"),
    ]
    (ev / "game.list.evidence").write_bytes(b"xpac names evidence 1\n" + b"\n".join(lines) + b"\n")
    archive_with_data(write_archive, ev / "game.xpac", [
        (h(b"scripts\\main.lua"), b'dofile("util.lua")\nplay("/sfx/boom.wav")\n'),
        (h(b"scripts\\util.lua"), b"return {}\n"),
        (h(b"sfx\\boom.wav"), b"RIFF\0\0\0\0WAVEfmt "),
        (h(b"xGAy"), b"x"),
        (0x0011AD62, b"unknown"),
    ], big_endian=False)
    # "sfx\\b\xccPm.wav" is a rival of "sfx\\boom.wav"; "XGAY" and
    # "SCRIPTS\\UTIL.LUA" are names the list holds, in other letter case.
    (ev / "community.list").write_bytes(b"sfx\\b\xccPm.wav\nSCRIPTS\\UTIL.LUA\nnew\\thing.txt\nXGAY\n")
    (ev / "bad.list").write_bytes(b"readme.txt\r\n")
    (ev / "bad.list.evidence").write_bytes(
        b"xpac names evidence 1\n%08X\tlisted\t-\t-\t-\treadme.txt\n%08X\tguesed\t-\t-\t-\treadme.txt\n"
        % (h(b"readme.txt"), h(b"readme.txt")))
    # Two guesses of one run, for names confirm and names drop --name.
    (ev / "drop.list").write_bytes(b"xGAy\r\ng1.txt\r\ng2.txt\r\n")
    (ev / "drop.list.evidence").write_bytes(b"xpac names evidence 1\n" + b"".join(
        b"%08X\tguessed\t2024-05-01T10:00:00Z\t-\trun=r1 strategy=numbers tier=0 precision=0.999000\t%s\n"
        % (h(name), name) for name in (b"g1.txt", b"g2.txt")))
