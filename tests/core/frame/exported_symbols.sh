#!/bin/sh
# The library exports the factory and its matching free, nothing else.
set -e
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
expected="CreateObject_CoreModule DestroyObject_CoreModule "
[ "$actual" = "$expected" ] || { echo "exported: $actual"; exit 1; }
