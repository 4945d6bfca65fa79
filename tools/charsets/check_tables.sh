#!/bin/sh
# Regenerates the tables into a fresh directory and fails when they differ from the committed
# ones, so a change of the generator (or of the machine's iconv) cannot go unnoticed.
# Usage: check_tables.sh <generator> <committed tables directory>
set -eu
out=$(mktemp -d /tmp/mobek-charsets-XXXXXX)
trap 'rm -rf "$out"' EXIT
python3 "$1" "$out" >/dev/null
diff -r "$2" "$out" --exclude=CMakeLists.txt
