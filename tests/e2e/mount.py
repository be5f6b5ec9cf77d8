#!/usr/bin/env python3
"""xpac mount with real mounts (FUSE): every file of a mounted archive is
xpac cat's entry and the tree is extract's; real tools read it as a folder
(find, grep -r, cp -r, os.walk, ImageMagick's identify); several archives
merge, the first winning; unmounting with a file open; an archive updated
while mounted (in place and through a copy) fails its reads, never mixes
bytes; hostile archives (a cut table, overlapping ranges, data past the end);
no FUSE device and no fusermount3 give their own errors.

usage: mount.py BIN_FOLDER"""
import errno
import os
import pathlib
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import archive_bytes, check, failures, name_hash  # noqa: E402

WAIT = 20  # seconds a mount, an unmount or a server's end may take


def png(width, height):
    """A small RGB picture, as ImageMagick reads it."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([40, 80, 120]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def laid_out(entries, extra=()):
    """An archive of (hash, data) entries laid out after the table, then the
    raw (hash, offset, size) records of extra, which point wherever they say."""
    offset = 16 + 16 * (len(entries) + len(extra))
    records, data = [], b""
    for hash_value, payload in entries:
        records.append((hash_value, offset + len(data), len(payload)))
        data += payload
    return archive_bytes(records + list(extra), data, big_endian=False)


NAMES = [b"readme.txt", b"data\\model.bin", b"data\\empty.dat", b"data\\sub\\deep\\x.txt", b"textures\\logo.png",
         b"..\\outside.txt", b"sfx\\boom.wav", b"dup.txt", b"overlap\\a.bin", b"overlap\\b.bin",
         b"overlap\\table.bin", b"far\\zero.dat", b"not in the archive.txt"]
UNKNOWN = 0x0011AD62


def game_archive(rng):
    """The main fixture: named entries in folders, a refused name, a hash no
    list names, an empty one, one of 3 MB, a picture, one hash twice with
    different data (the first counts), ranges that overlap, one inside the
    table, an empty one far past the end."""
    entries = [(name_hash(b"readme.txt"), b"Read me.\nNEEDLE-7\n"),
               (name_hash(b"data\\model.bin"), rng.randbytes(3 << 20)),
               (name_hash(b"data\\empty.dat"), b""),
               (name_hash(b"data\\sub\\deep\\x.txt"), b"deep down, NEEDLE-7 too\n"),
               (name_hash(b"textures\\logo.png"), png(2, 2)),
               (name_hash(b"..\\outside.txt"), b"refused as unsafe"),
               (name_hash(b"sfx\\boom.wav"), rng.randbytes(70000)),
               (UNKNOWN, b"no list names me"),
               (name_hash(b"dup.txt"), b"first"),
               (name_hash(b"dup.txt"), b"second"),
               (name_hash(b"overlap\\a.bin"), rng.randbytes(100))]
    blob = laid_out(entries, [(0, 0, 0)] * 3)
    # The last three records, rewritten to point into a.bin's data, into the
    # table, and far past the end.
    table_end = 16 + 16 * (len(entries) + 3)
    a_offset = len(blob) - 100
    extra = [(name_hash(b"overlap\\b.bin"), a_offset + 10, 50), (name_hash(b"overlap\\table.bin"), 0, 40),
             (name_hash(b"far\\zero.dat"), 0xFFFFFF00, 0)]
    head = bytearray(blob[:table_end])
    for k, record in enumerate(extra):
        struct.pack_into("<IIII", head, 16 + 16 * (len(entries) + k), *record, 0)
    return bytes(head) + blob[table_end:]


class Mount:
    """xpac mount -f as a child process, its standard error kept in a file."""

    def __init__(self, xpac, archives, point, names, *extra):
        point.mkdir(exist_ok=True)
        self.point = point
        self.log = point.with_suffix(".err")
        with open(self.log, "wb") as err:
            self.process = subprocess.Popen([xpac, "mount", "-f", *map(str, archives), str(point), "--names",
                                             str(names), *extra], stdout=subprocess.DEVNULL, stderr=err)
        deadline = time.time() + WAIT
        while not os.path.ismount(point) and self.process.poll() is None and time.time() < deadline:
            time.sleep(0.05)
        self.mounted = os.path.ismount(point)

    def stderr(self):
        return self.log.read_bytes().decode("latin-1")

    def stop(self):
        """Unmounts and waits for the server; its exit code, None if it does not end."""
        if os.path.ismount(self.point):
            subprocess.run(["fusermount3", "-u", str(self.point)], capture_output=True)
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            subprocess.run(["fusermount3", "-uz", str(self.point)], capture_output=True)
            return None


def files_under(root):
    """Every file below root, by its path relative to it, through os.walk."""
    found = {}
    for folder, folders, files in os.walk(root):
        folders.sort()
        for name in files:
            path = pathlib.Path(folder, name)
            found[path.relative_to(root).as_posix()] = path
    return found


def tree_of(root):
    """Every folder (ending in /) and file below root, relative, sorted."""
    out = []
    for folder, folders, files in os.walk(root):
        rel = pathlib.Path(folder).relative_to(root)
        out += [(rel / name).as_posix() + "/" for name in folders] + [(rel / name).as_posix() for name in files]
    return sorted(out)


def read_error(path, offset=0):
    """The errno of reading path at offset, 0 when the read succeeds."""
    try:
        with open(path, "rb") as file:
            file.seek(offset)
            file.read(4096)
        return 0
    except OSError as error:
        return error.errno


def equals_cat_and_extract(xpac, top, archive, names):
    """Every file is xpac cat's entry; the tree is extract's (the hash held
    twice aside: the mount serves the first record, as cat and a game do,
    extract leaves the last); stat answers as a read-only folder would."""
    mount = Mount(xpac, [archive], top / "game", names)
    check(mount.mounted, f"the archive is mounted: {mount.stderr()}")
    if not mount.mounted:
        mount.stop()
        return
    files = files_under(mount.point)
    for rel, path in files.items():
        cat = subprocess.run([xpac, "cat", "--force", str(archive), rel], capture_output=True)
        check(cat.returncode == 0 and path.read_bytes() == cat.stdout, f"{rel} is xpac cat's entry")
    extracted = top / "extracted"
    subprocess.run([xpac, "extract", "-q", "--names", str(names), "-o", str(extracted), str(archive)],
                   capture_output=True)
    check(tree_of(mount.point) == tree_of(extracted), f"the tree is extract's: {tree_of(mount.point)}")
    for rel, path in files.items():
        if rel != "dup.txt":
            check(path.read_bytes() == (extracted / rel).read_bytes(), f"{rel} is extract's file")
    check((mount.point / "dup.txt").read_bytes() == b"first", "of a hash held twice, the first record")
    check(f"__Unknown/{UNKNOWN:08X}" in files, "a hash no list names lies under __Unknown")
    check(f"__Unknown/{name_hash(b'..' + bytes([92]) + b'outside.txt'):08X}" in files,
          "a name refused as unsafe lies under __Unknown")
    check((mount.point / "overlap" / "table.bin").read_bytes() == archive.read_bytes()[:40],
          "an entry inside the table reads the table's bytes")
    archive_time = archive.stat().st_mtime_ns
    for path in [mount.point, mount.point / "data", files["data/model.bin"]]:
        info = path.stat()
        want = 0o555 if path.is_dir() else 0o444
        check(info.st_mode & 0o777 == want and info.st_mtime_ns == archive_time,
              f"{path.name}: mode {oct(info.st_mode)} and the archive's time")
    check(files["data/model.bin"].stat().st_size == 3 << 20, "a file's size")
    check(read_error(files["readme.txt"]) == 0, "a file reads")
    try:
        (mount.point / "new.txt").write_bytes(b"x")
        check(False, "a file cannot be written")
    except OSError as error:
        check(error.errno in (errno.EROFS, errno.EACCES), f"a write is refused: {error}")
    tools_read_it_as_a_folder(mount.point, extracted, top)
    check(mount.stop() == 0, "fusermount3 -u ends the server with 0")
    check(mount.stderr().startswith(f"xpac: {mount.point}: 13 files in 8 folders from 1 archive, 1 unknown names, "
                                    "1 names refused as unsafe\n"), f"the summary line: {mount.stderr()!r}")


def tools_read_it_as_a_folder(point, extracted, top):
    def listing(root):
        found = subprocess.run(["find", str(root)], capture_output=True, text=True).stdout.splitlines()
        return sorted(line[len(str(root)):] for line in found)
    check(listing(point) == listing(extracted), "find lists what it lists in extract's folder")
    grep = subprocess.run(["grep", "-rl", "NEEDLE-7", str(point)], capture_output=True, text=True)
    check(sorted(grep.stdout.split()) == sorted([str(point / "readme.txt"), str(point / "data/sub/deep/x.txt")]),
          f"grep -r finds the files that hold the text: {grep.stdout!r}")
    copy = top / "copied"
    cp = subprocess.run(["cp", "-r", str(point), str(copy)], capture_output=True, text=True)
    diff = subprocess.run(["diff", "-r", str(point), str(copy)], capture_output=True, text=True)
    check(cp.returncode == 0 and diff.returncode == 0, f"cp -r copies the tree whole: {cp.stderr} {diff.stdout}")
    identify = subprocess.run(["identify", str(point / "textures" / "logo.png")], capture_output=True, text=True)
    check(identify.returncode == 0 and " PNG 2x2 " in identify.stdout, f"identify reads the picture: {identify}")


def merged(xpac, top, names):
    """Two archives as one tree: the first archive gives a shared file, and
    a path that is a file in one and a folder in the other."""
    first = top / "first.xpac"
    second = top / "second.xpac"
    first.write_bytes(laid_out([(name_hash(b"shared.txt"), b"from the first"), (name_hash(b"only1.txt"), b"1"),
                                (name_hash(b"x"), b"the file x")]))
    second.write_bytes(laid_out([(name_hash(b"shared.txt"), b"from the second"), (name_hash(b"only2.txt"), b"2"),
                                 (name_hash(b"x\\y.txt"), b"under the folder x")]))
    names.write_bytes(b"shared.txt\r\nonly1.txt\r\nonly2.txt\r\nx\r\nx\\y.txt\r\n")
    for order, shared, x_is_file in [((first, second), b"from the first", True),
                                     ((second, first), b"from the second", False)]:
        mount = Mount(xpac, order, top / "merged", names)
        check(mount.mounted, f"two archives are mounted: {mount.stderr()}")
        if mount.mounted:
            check((mount.point / "shared.txt").read_bytes() == shared, f"the first archive gives {shared!r}")
            check(sorted(os.listdir(mount.point)) == ["only1.txt", "only2.txt", "shared.txt", "x"],
                  f"both archives' files: {os.listdir(mount.point)}")
            check((mount.point / "x").is_file() == x_is_file, "a file and a folder of one path: the first archive's")
            check("1 entries hidden by a file or folder of the same path" in mount.stderr(),
                  f"the hidden entry is told: {mount.stderr()!r}")
        check(mount.stop() == 0, "the merged mount ends with 0")


def with_mods(xpac, top, names):
    """Mods laid over an archive without writing anything: the last mod on
    top, a replacement and an addition shown (under the name the manifest
    gives), a removal gone."""
    game = top / "modded.xpac"
    game.write_bytes(laid_out([(name_hash(b"hud.lua"), b"hud v1"), (name_hash(b"boom.wav"), b"RIFF boom"),
                               (name_hash(b"keys.cfg"), b"keys")]))
    names.write_bytes(b"hud.lua\r\nboom.wav\r\nkeys.cfg\r\n")
    before = game.read_bytes()
    for mod, files, removals in (("a", {"hud.lua": b"hud by A", "new.txt": b"new by A"}, []),
                                 ("b", {"hud.lua": b"hud by B"}, ["boom.wav"])):
        folder = top / f"mod-{mod}"
        folder.mkdir(exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)
        made = subprocess.run([xpac, "mod", "make", "-q", str(game), str(folder), "-o", str(top / f"{mod}.xmod"),
                               "--name", mod, *[f"--remove={r}" for r in removals]], capture_output=True)
        check(made.returncode == 0, f"mod {mod} is made: {made.stderr!r}")
    mount = Mount(xpac, [game], top / "mods", names, "--mod", str(top / "a.xmod"), "--mod", str(top / "b.xmod"))
    check(mount.mounted, f"an archive with two mods is mounted: {mount.stderr()}")
    if mount.mounted:
        check(sorted(os.listdir(mount.point)) == ["hud.lua", "keys.cfg", "new.txt"],
              f"the mods' files, the removal gone: {os.listdir(mount.point)}")
        check((mount.point / "hud.lua").read_bytes() == b"hud by B", "the last mod wins")
        check((mount.point / "new.txt").read_bytes() == b"new by A", "an addition, named by its manifest")
        check((mount.point / "keys.cfg").read_bytes() == b"keys", "what no mod touches is the archive's")
    check(mount.stop() == 0, "the modded mount ends with 0")
    check(game.read_bytes() == before and not (top / ".modded.xpac.mods").exists(), "nothing was written")


def unmounting(xpac, top, archive, names):
    """A busy mount refuses a plain unmount and serves on; a lazy one lets the
    open file read to its end, then the server ends. In the background,
    umount ends the server; SIGTERM ends a foreground one."""
    mount = Mount(xpac, [archive], top / "busy", names)
    check(mount.mounted, "mounted for the unmount")
    if not mount.mounted:
        return
    expected = (mount.point / "data" / "model.bin").read_bytes()
    with open(mount.point / "data" / "model.bin", "rb") as held:
        start = held.read(1000)
        plain = subprocess.run(["fusermount3", "-u", str(mount.point)], capture_output=True, text=True)
        check(plain.returncode != 0 and os.path.ismount(mount.point), "a plain unmount of a busy mount is refused")
        lazy = subprocess.run(["fusermount3", "-uz", str(mount.point)], capture_output=True, text=True)
        check(lazy.returncode == 0 and not os.path.ismount(mount.point), f"a lazy unmount detaches it: {lazy.stderr}")
        check(start + held.read() == expected, "the open file reads to its end after the lazy unmount")
        check(mount.process.poll() is None, "the server serves the open file on")
    try:
        code = mount.process.wait(WAIT)
    except subprocess.TimeoutExpired:
        code = None
        mount.process.kill()
    check(code == 0, f"the server ends with 0 once the last file is closed: {code}")

    point = top / "background"
    point.mkdir()
    started = subprocess.run([xpac, "mount", "-q", str(archive), str(point), "--names", str(names)],
                             capture_output=True, text=True, timeout=WAIT)
    check(started.returncode == 0 and os.path.ismount(point) and started.stderr == "",
          f"a background mount returns once it stands: {started.stderr}")
    check((point / "readme.txt").read_bytes().startswith(b"Read me."), "the background server serves")
    servers = [pid for pid in os.listdir("/proc") if pid.isdigit() and str(point).encode() in _cmdline(pid)]
    check(len(servers) == 1, f"one server in the background: {servers}")
    subprocess.run(["umount", str(point)], capture_output=True)
    deadline = time.time() + WAIT
    while servers and os.path.exists(f"/proc/{servers[0]}") and time.time() < deadline:
        time.sleep(0.05)
    check(not os.path.ismount(point) and not (servers and os.path.exists(f"/proc/{servers[0]}")),
          "umount ends the background server")

    mount = Mount(xpac, [archive], top / "signalled", names)
    mount.process.send_signal(signal.SIGTERM)
    try:
        code = mount.process.wait(WAIT)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0 and not os.path.ismount(mount.point), f"SIGTERM unmounts and ends the server: {code}")
    mount.stop()


def _cmdline(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return b""


def updated_while_mounted(xpac, top, archive, names, copy):
    """update changes the archive under the mount (in place, or with --copy a
    new file renamed over it): once it is noticed every read of it fails with
    EIO, a file read whole before included, and standard error says so once."""
    label = "update --copy" if copy else "update"
    target = top / ("copied.xpac" if copy else "inplace.xpac")
    shutil.copyfile(archive, target)
    mount = Mount(xpac, [target], top / ("copied" if copy else "inplace"), names)
    check(mount.mounted, f"{label}: mounted")
    if not mount.mounted:
        return
    readme = mount.point / "readme.txt"
    old = readme.read_bytes()
    held = open(mount.point / "sfx" / "boom.wav", "rb", buffering=0)
    held.read(10)
    changes = top / "changes"
    changes.mkdir(exist_ok=True)
    (changes / "readme.txt").write_bytes(b"a changed readme, longer than the old one\n")
    update = subprocess.run([xpac, "update", "-q", *(["--copy"] if copy else []), str(target), str(changes),
                             "--names", str(names)], capture_output=True, text=True)
    check(update.returncode == 0, f"{label} runs while the archive is mounted: {update.stderr}")
    deadline = time.time() + 5
    while read_error(readme) == 0 and time.time() < deadline:
        check(readme.read_bytes() == old, f"{label}: before the change is noticed, only the old bytes")
        time.sleep(0.05)
    check(read_error(readme) == errno.EIO, f"{label}: a file read whole before fails")
    check(read_error(mount.point / "data" / "model.bin", 2 << 20) == errno.EIO, f"{label}: a new read fails")
    try:
        held.seek(65536)
        held.read(10)
        check(False, f"{label}: a file held open fails")
    except OSError as error:
        check(error.errno == errno.EIO, f"{label}: a file held open fails with EIO: {error}")
    held.close()
    line = f"xpac: {target}: changed after it was mounted; unmount it and mount it again\n"
    check(mount.stderr().count(line) == 1, f"{label}: told once: {mount.stderr()!r}")
    check(mount.stop() == 0, f"{label}: the server ends with 0")
    again = Mount(xpac, [target], top / "remounted", names)
    check(again.mounted and (again.point / "readme.txt").read_bytes().startswith(b"a changed readme"),
          f"{label}: mounted again, the new table")
    again.stop()


def hostile(xpac, top, names):
    point = top / "hostile"
    point.mkdir()

    def refused(path, message, *extra):
        result = subprocess.run([xpac, "mount", "-f", *map(str, path), str(point), "--names", str(names), *extra],
                                capture_output=True, text=True, timeout=WAIT)
        check(result.returncode == 1 and result.stderr == message and not os.path.ismount(point),
              f"refused with {message!r}: {result.returncode} {result.stderr!r}")

    # A header that declares ten records, and a file that ends inside the third.
    cut = top / "cut.xpac"
    blob = bytearray(laid_out([(name_hash(b"readme.txt"), b"abc")])[:16 + 16] + bytes(20))
    struct.pack_into("<i", blob, 4, 10)
    cut.write_bytes(bytes(blob))
    refused([cut], f"xpac: {cut}: Stream read error\n")
    text = top / "text.xpac"
    text.write_bytes(b"hello, not an archive")
    refused([text], f"xpac: {text}: Invalid XPAC archive!\n")
    inside = point / "inside.xpac"
    inside.write_bytes(laid_out([]))
    refused([inside], f"xpac: {inside}: lies in {point}, which the mount would hide\n")
    inside.unlink()
    result = subprocess.run([xpac, "mount", str(text), str(top / "nowhere")], capture_output=True, text=True)
    check(result.returncode == 1 and result.stderr == f"xpac: {top / 'nowhere'}: no such folder to mount on\n",
          f"a missing mount point: {result.stderr!r}")
    result = subprocess.run([xpac, "mount", str(point)], capture_output=True, text=True)
    check(result.returncode == 2 and "MOUNTPOINT" in result.stderr, f"one path is a usage error: {result.stderr!r}")

    past = top / "past.xpac"
    past.write_bytes(laid_out([(name_hash(b"readme.txt"), b"short")],
                              [(name_hash(b"sfx\\boom.wav"), 16 + 32, 100000)]))
    mount = Mount(xpac, [past], top / "past", names)
    check(mount.mounted, "an archive whose entry runs past its end mounts")
    if mount.mounted:
        boom = mount.point / "sfx" / "boom.wav"
        check(boom.stat().st_size == 100000, "its size is the record's")
        check(read_error(boom) == errno.EIO, "its read fails with EIO")
        check(read_error(mount.point / "readme.txt") == 0, "the other entries read")
        check(f'xpac: {past}: "boom.wav": its data runs past the end of the archive (Stream read error)\n'
              in mount.stderr(), f"the entry is named: {mount.stderr()!r}")
    mount.stop()


def without_fuse(xpac, top, archive, names):
    """No FUSE device (a private /dev), and no fusermount3 for a plain user:
    each says so before any work. Skipped where this machine cannot make a
    private mount namespace."""
    point = top / "nofuse"
    point.mkdir()
    private = subprocess.run(["unshare", "-m", "mount", "-t", "tmpfs", "tmpfs", str(point)], capture_output=True,
                             text=True)
    if private.returncode != 0:
        print(f"mount: no private mount namespace here, the missing-device checks are skipped: {private.stderr}")
        return
    command = 'mount -t tmpfs tmpfs /dev && exec "$0" mount "$1" "$2" --names "$3"'
    result = subprocess.run(["unshare", "-m", "sh", "-c", command, xpac, str(archive), str(point), str(names)],
                            capture_output=True, text=True, timeout=WAIT)
    check(result.returncode == 1 and result.stderr.startswith("xpac: cannot mount: /dev/fuse is missing"),
          f"no /dev/fuse: {result.returncode} {result.stderr!r}")
    # A plain user needs fusermount3; bound over by /dev/null it cannot run.
    program = pathlib.Path(xpac)
    work = pathlib.Path(tempfile.mkdtemp(prefix="xpac-mount-bin-"))
    work.chmod(0o755)
    shutil.copytree(program.parent, work / "bin", symlinks=True)
    subprocess.run(["chmod", "-R", "a+rX", str(work)])
    fusermount = shutil.which("fusermount3") or "/usr/bin/fusermount3"
    command = (f'mount --bind /dev/null {fusermount} && cd / && exec setpriv --reuid=nobody --regid=nogroup '
               f'--clear-groups "$0" mount "$1" "$2"')
    result = subprocess.run(["unshare", "-m", "sh", "-c", command, str(work / "bin" / "xpac"), str(archive),
                             str(point)], capture_output=True, text=True, timeout=WAIT)
    shutil.rmtree(work, ignore_errors=True)
    check(result.returncode == 1 and
          result.stderr == "xpac: cannot mount: fusermount3 is missing (Debian package fuse3)\n",
          f"no fusermount3 for a plain user: {result.returncode} {result.stderr!r}")


def main():
    bin_folder = pathlib.Path(sys.argv[1]).resolve()
    xpac = str(bin_folder / "xpac")
    rng = random.Random(5)
    with tempfile.TemporaryDirectory(prefix="xpac-mount-") as scratch:
        top = pathlib.Path(scratch)
        archive = top / "game.xpac"
        archive.write_bytes(game_archive(rng))
        names = top / "names.list"
        names.write_bytes(b"\r\n".join(NAMES) + b"\r\n")
        try:
            equals_cat_and_extract(xpac, top, archive, names)
            unmounting(xpac, top, archive, names)
            updated_while_mounted(xpac, top, archive, names, copy=False)
            updated_while_mounted(xpac, top, archive, names, copy=True)
            hostile(xpac, top, names)
            without_fuse(xpac, top, archive, names)
            merged(xpac, top, top / "merged.list")
            with_mods(xpac, top, top / "mods.list")
        finally:
            # Nothing of ours stays mounted, whatever failed.
            for point in top.iterdir():
                if os.path.ismount(point):
                    subprocess.run(["fusermount3", "-uz", str(point)], capture_output=True)
    print(f"mount: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
