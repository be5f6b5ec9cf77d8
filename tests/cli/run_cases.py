#!/usr/bin/env python3
"""Runs xpac as a user runs it and compares exact stdout, stderr and exit code.

Cases live in tests/cli/cases/*.cases, blocks of this form:

    === name of the case
    args: resolve --names {FIX}/names.list 0011AD62
    stdin: text with \\n escapes            (optional)
    stdout:
    | a line of expected standard output
    stderr:
    | a line of expected standard error
    exit: 0

"stdout:" and "stderr:" with no "|" lines expect nothing. A key may be given a
"windows-" or "linux-" prefix ("windows-stderr:") to override it on that system.
{FIX} is a fresh folder of fixtures (make_fixtures below) in the form the
program sees it, {SEP} the native path separator. Arguments split like a shell's.
"""
import argparse
import os
import pathlib
import shlex
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from xpac_fixtures import write_archive  # noqa: E402


def make_fixtures(folder):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "names.list").write_bytes(b"readme.txt\r\ndata\\file.bin\r\nDATA\\FILE.BIN\r\nhello world")
    (folder / "empty.list").write_bytes(b"")
    (folder / "notes.txt").write_bytes(b"readme.txt\nabc\r\n\n\xe9\n")
    extra = HERE / "fixtures.py"
    if extra.exists():
        scope = {"__file__": str(extra)}
        exec(compile(extra.read_text(), str(extra), "exec"), scope)
        scope["make_more_fixtures"](folder, write_archive)


def parse_cases(text, source):
    cases, case, key = [], None, None
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("=== "):
            case = {"name": line[4:].strip(), "where": f"{source}:{number}"}
            cases.append(case)
            key = None
        elif case is None or not line.strip() or line.startswith("#"):
            continue
        elif line.startswith("|"):
            case[key].append(line[2:] if line.startswith("| ") else line[1:])
        else:
            name, _, value = line.partition(":")
            key = name.strip()
            if key.endswith("stdout") or key.endswith("stderr"):
                case[key] = []
            else:
                case[key] = value.strip()
    return cases


def pick(case, key, system):
    prefix = "windows-" if system == "Windows" else "linux-"
    return case.get(prefix + key, case.get(key))


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def run_case(case, args, fixture_text):
    system = args.system
    sep = "\\" if system == "Windows" else "/"

    def expand(text):
        return text.replace("{FIX}", fixture_text).replace("{SEP}", sep)

    command = [expand(word) for word in shlex.split(pick(case, "args", system), posix=True)]
    program = os.path.join(args.bin, "xpac.exe" if system == "Windows" else "xpac")
    launch = shlex.split(args.launch) if args.launch else []
    stdin = pick(case, "stdin", system)
    stdin_bytes = expand(stdin).encode("latin-1").decode("unicode_escape").encode("latin-1") if stdin else b""
    result = subprocess.run(launch + [program] + command, input=stdin_bytes, capture_output=True, timeout=120,
                            env=dict(os.environ, COLUMNS="80"))
    problems = []
    for stream, got in (("stdout", result.stdout), ("stderr", result.stderr)):
        want_lines = pick(case, stream, system)
        if want_lines is None:
            continue
        want = "".join(expand(line) + "\n" for line in want_lines).encode("latin-1")
        if got != want:
            problems.append(f"{stream} differs\n--- expected\n{want!r}\n--- got\n{got!r}")
    want_exit = int(pick(case, "exit", system) or 0)
    if result.returncode != want_exit:
        problems.append(f"exit code {result.returncode}, expected {want_exit}; stderr {result.stderr!r}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--system", required=True)
    parser.add_argument("--launch", default="")
    parser.add_argument("--only", default="", help="run only cases whose name holds this text")
    args = parser.parse_args()

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="xpac-cli-") as scratch:
        fixtures = pathlib.Path(scratch) / "fix"
        make_fixtures(fixtures)
        fixture_text = windows_path(fixtures) if args.system == "Windows" else str(fixtures)
        for source in sorted((HERE / "cases").glob("*.cases")):
            for case in parse_cases(source.read_text(encoding="latin-1"), source.name):
                if args.only not in case["name"]:
                    continue
                if pick(case, "args", args.system) is None:
                    continue
                problems = run_case(case, args, fixture_text)
                if problems:
                    failed += 1
                    print(f"FAIL {case['where']} {case['name']}")
                    for problem in problems:
                        print("  " + problem.replace("\n", "\n  "))
                else:
                    passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
