#!/usr/bin/env bash
# Fails when the bundled sample is not what make_sample makes of samples/files.
set -euo pipefail
here=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bash "$here/make_sample.sh" "$1" "$scratch"
cmp "$scratch/sample.xpac" "$here/sample.xpac"
cmp "$scratch/sample.list" "$here/sample.list"
echo "sample archive and names list are current"
