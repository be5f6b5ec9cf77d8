#!/bin/sh
# Runs a program as an unprivileged user when started as root: root writes
# past any permission, so tests of the system's own refusals need a plain user.
# Where that user cannot reach the program (a checkout in a private folder),
# the program's folder is copied to one it can.
# usage: tests/e2e/unprivileged.sh PROGRAM [ARG...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"; }
program=$1
shift
work=
trap '[ -z "$work" ] || rm -rf "$work"' EXIT
if ! as_nobody test -x "$program"; then
  work=$(mktemp -d)
  chmod 755 "$work"
  cp -R "$(dirname "$program")" "$work/bin"
  chmod -R a+rX "$work/bin"
  program=$work/bin/$(basename "$program")
fi
cd / || exit
as_nobody "$program" "$@"
