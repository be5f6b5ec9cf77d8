#!/usr/bin/env bash
# Remakes samples/sample.xpac and samples/sample.list from samples/files.
# usage: samples/make_sample.sh MAKE_SAMPLE_PROGRAM [OUTPUT_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${2:-$here}
"$1" "$here/files" "$out/sample.xpac" "$out/sample.list" 'levels\01\secret.txt'
