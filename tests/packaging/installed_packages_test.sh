#!/usr/bin/env bash
# installed_packages_test.sh SOURCE_DIR BUILD_DIR
# Makes the .deb packages of BUILD_DIR, unpacks them into a scratch root with
# dpkg -x and checks what a user of the packages meets: only the files a user
# needs, the Depends that dpkg-shlibdeps worked out, stripped binaries, and
# the example print
# server built against the unpacked library (once through find_package, once
# through pkg-config) writing the same head stream as the packaged
# quorvel-host print, for a 1-bit and a 2-bit job.
set -euo pipefail
source_dir=$1 build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack could not make the packages"; }
root=$work/root
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$root"; done

# Depends: the runtime packages of what the programs link.
depends() { dpkg-deb -f "$work"/debs/"$1"_*.deb Depends; }
[[ $(depends quorvel-host) == *libquorvelsell1* && $(depends quorvel-host) == *libvarmek1* &&
   $(depends quorvel-host) == *libpng* && $(depends quorvel-host) == *libtiff* ]] \
  || fail "quorvel-host Depends: $(depends quorvel-host)"
[[ $(depends libquorvelsell-dev) == *libquorvelsell1* ]] || fail "libquorvelsell-dev Depends: $(depends libquorvelsell-dev)"
if ls "$work"/debs/quorvel-desktop_*.deb >/dev/null 2>&1; then
  [[ $(depends quorvel-desktop) == *libqt6widgets6* ]] || fail "quorvel-desktop Depends: $(depends quorvel-desktop)"
fi

# Nothing but the libraries, headers, package files, programs, menu entries,
# manual pages, each package's copyright file and changelog, and the
# libraries' lintian overrides.
packages='(libquorvelsell1|libvarmek1|libquorvelsell-dev|quorvel-host|quorvel-desktop)'
allowed='^usr/(bin/(quorvel-host|fentaro|lumidor)|lib/(.*/)?(libQuorvelSell\.so(\.[0-9.]+)?|libvarmek\.so\.[0-9.]+)|lib/(.*/)?cmake/Quorvel/Quorvel[A-Za-z-]*\.cmake|lib/(.*/)?pkgconfig/quorvel\.pc|include/quorvel/[a-z_]+\.h|share/applications/(fentaro|lumidor)\.desktop|share/icons/hicolor/scalable/apps/(fentaro|lumidor)\.svg|share/man/man1/(quorvel-host|fentaro|lumidor)\.1\.gz|share/doc/'"$packages"'/(copyright|changelog\.gz)|share/lintian/overrides/(libquorvelsell1|libvarmek1))$'
stray=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | grep -Ev "$allowed" || true)
[ -z "$stray" ] || fail "installed but not wanted: $stray"

# Stripped programs and libraries (scripts/package keeps their symbols).
binaries=$(find "$root" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' sh {} \; -print)
[ -n "$binaries" ] || fail "no programs or libraries in the packages"
while IFS= read -r binary; do
  [[ $(file -b "$binary") == *", stripped"* ]] || fail "not stripped: $binary"
done <<<"$binaries"

library=$(find "$root" -name 'libQuorvelSell.so.1')
[ -n "$library" ] || fail "no libQuorvelSell.so.1 in the packages"
libdir=$(dirname "$library")
export LD_LIBRARY_PATH=$libdir

# The example, built both ways against the scratch root only.
cmake -S "$source_dir/examples/print-server" -B "$work/example" -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_BUILD_TYPE=Release >"$work/example.log" 2>&1 && cmake --build "$work/example" >>"$work/example.log" 2>&1 \
  || { cat "$work/example.log" >&2; fail "the example does not build with find_package(Quorvel)"; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -o "$work/print-server-pc" "$source_dir/examples/print-server/print_server.cpp" \
  $(pkg-config --cflags --libs quorvel) || fail "the example does not build with pkg-config quorvel"

host=$root/usr/bin/quorvel-host
"$host" templates "$work/home" >/dev/null
for job in "--bits 1 --planes 4 --width 333 --height 170" "--bits 2 --planes 3 --width 200 --height 95"; do
  # shellcheck disable=SC2086
  "$host" mkjob $job "$work/job.prn" >/dev/null
  "$host" print "$work/job.prn" --home "$work/home" --out "$work/out" \
    --quiet --no-previews --no-coverage >/dev/null
  for server in "$work/example/print-server" "$work/print-server-pc"; do
    rm -f "$work/server.stream"
    QUORVEL_HOME=$work/home "$server" "$work/job.prn" "$work/server.stream" >/dev/null
    cmp "$work/out/head.stream" "$work/server.stream" || fail "$server ($job) differs from quorvel-host print"
  done
done
echo "installed packages: example print server matches quorvel-host print"
