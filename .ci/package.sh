#!/usr/bin/env bash
# Checks what users install: the manual pages render without a warning,
# `cmake --install` lays out the programs, pages, headers, library and its
# CMake and pkg-config files, and the three Debian packages hold what Debian
# splits into them, pass lintian, and run from where dpkg-deb unpacks them.
#   package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: package.sh BUILD_DIR}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
programs=(primepairs primepairs-decode primepairs-encode)

# groff prints any warning on standard error; -z drops the output.
for program in "${programs[@]}"; do
    warnings=$(groff -man -ww -z "$build/$program.1" 2>&1)
    [ -z "$warnings" ] || fail "the manual page $program.1 has warnings: $warnings"
done
echo "manual pages: render without warnings"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/primepairs bin/primepairs-decode bin/primepairs-encode share/man/man1/primepairs.1 \
    share/man/man1/primepairs-decode.1 share/man/man1/primepairs-encode.1 \
    include/primepairs/transform.h include/primepairs/decode.h include/primepairs/random.h \
    include/primepairs/seeds.h include/primepairs/export.h include/primepairs/version.h "$libdir/libprimepairs.a" "$libdir/libprimepairs.so.1" \
    "$libdir/cmake/primepairs/primepairsConfig.cmake" "$libdir/cmake/primepairs/primepairsConfigVersion.cmake" \
    "$libdir/pkgconfig/primepairs.pc" share/doc/primepairs/copyright share/doc/libprimepairs1/copyright \
    share/doc/libprimepairs-dev/copyright; do
    [ -f "$prefix/$file" ] || fail "cmake --install laid out no $file"
done
echo "install: programs, pages, headers, library, CMake and pkg-config files, copyright"

# The maintainer as the README's Install block sets it, so that the packages
# are those a reader who copies it gets.
cmake "$build" -DCPACK_PACKAGE_CONTACT='Jane Doe <jane@example.org>' >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
declare -A contents=(
    [primepairs]="usr/bin/primepairs usr/bin/primepairs-decode usr/bin/primepairs-encode
        usr/share/man/man1/primepairs.1.gz usr/share/man/man1/primepairs-decode.1.gz
        usr/share/man/man1/primepairs-encode.1.gz"
    [libprimepairs1]="usr/$libdir/libprimepairs.so.$version"
    [libprimepairs-dev]="usr/include/primepairs/transform.h usr/include/primepairs/decode.h usr/include/primepairs/random.h
        usr/include/primepairs/seeds.h        usr/include/primepairs/export.h usr/include/primepairs/version.h
        usr/$libdir/libprimepairs.a usr/$libdir/cmake/primepairs/primepairsConfig.cmake
        usr/$libdir/pkgconfig/primepairs.pc"
)
packages=(primepairs libprimepairs1 libprimepairs-dev)
for package in "${packages[@]}"; do
    deb=$build/${package}_${version}_amd64.deb
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
    dpkg-deb -x "$deb" "$scratch/$package"
    for file in ${contents[$package]} usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz; do
        [ -f "$scratch/$package/$file" ] || fail "$package has no $file"
    done
    gzip -t "$scratch/$package/usr/share/doc/$package/changelog.gz"
    echo "package: $(basename "$deb") holds what it should"
done

# The runtime package: the library by its SONAME, the development link in
# -dev, and what dpkg needs of a library package: shlibs, symbols and the
# ldconfig trigger, with no maintainer script calling ldconfig itself.
[ "$(readlink "$scratch/libprimepairs1/usr/$libdir/libprimepairs.so.1")" = "libprimepairs.so.$version" ] ||
    fail "libprimepairs1 has no link libprimepairs.so.1 to its library"
[ "$(readlink "$scratch/libprimepairs-dev/usr/$libdir/libprimepairs.so")" = libprimepairs.so.1 ] ||
    fail "libprimepairs-dev has no link libprimepairs.so to libprimepairs.so.1"
control=$(dpkg-deb --ctrl-tarfile "$build/libprimepairs1_${version}_amd64.deb" | tar -t | sort | tr '\n' ' ')
[ "$control" = "./ ./control ./md5sums ./shlibs ./symbols ./triggers " ] ||
    fail "libprimepairs1's control files are '$control'"
depends=$(dpkg-deb -f "$build/libprimepairs-dev_${version}_amd64.deb" Depends)
[ "$depends" = "libprimepairs1 (= $version)" ] || fail "libprimepairs-dev depends on '$depends'"
echo "package: libprimepairs1 holds the library with shlibs, symbols and the ldconfig trigger"

line=$("$scratch/primepairs/usr/bin/primepairs" Hi)
read -ra numbers <<<"$line"
[ ${#numbers[@]} -eq 4 ] || fail "the packaged program printed '$line' for Hi"
text=$(printf '%s\n' "$line" | "$scratch/primepairs/usr/bin/primepairs-decode")
[ "$text" = Hi ] || fail "the packaged decoder read '$line' as '$text'"
echo "package: the programs run from the unpacked package: $line, decoded: $text"
text=$(printf 'two\nlines\n' | "$scratch/primepairs/usr/bin/primepairs-encode" | "$scratch/primepairs/usr/bin/primepairs-decode")
[ "$text" = $'two\nlines' ] || fail "the packaged encoder and decoder gave '$text' for two lines"
echo "package: the packaged encoder's lines decode back"

# Errors and warnings fail, and any hardening tag.
debs=()
for package in "${packages[@]}"; do debs+=("$build/${package}_${version}_amd64.deb"); done
report=$(lintian -I --pedantic "${debs[@]}" 2>&1 | grep -v '^running with root privileges' || true)
echo "$report" | sed 's/^/lintian: /'
bad=$(echo "$report" | grep -E '^[EW]: |hardening' || true)
[ -z "$bad" ] || fail "lintian complains: $bad"
echo "lintian: no error, warning or hardening tag"
