#!/usr/bin/env bash
# Installs the SDK from a built tree into a fresh folder and checks it file by file: every file
# an installer author needs is there, byte for byte what was built or written, nothing else (no
# test program) is, the C example builds against the installed header and libraries, and the
# zip that tools/make-sdk.sh makes, the one that ships, holds the same files under one top
# folder, with SHA256SUMS, whose sums (and those beside the zip) check. The 64-bit module, checker and import libraries come from the windows-x64 build that
# the build names (X64_BUILD).
# Usage: check-install-tree.sh CMAKE BUILD_DIR SOURCE_DIR CC PACKAGE_NAME X64_BUILD
set -u
cmake=$1 build=$2 source=$3 cc=$4 package=$5 x64=$6
source "$(dirname "$0")/checks.sh"

make_work sdk
sdk=$work/sdk

if ! "$cmake" --install "$build" --prefix "$sdk" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
pass "cmake --install into $sdk"

# The 64-bit compiler beside the 32-bit one, as Debian installs the two.
cc64=${cc/i686-w64-mingw32/x86_64-w64-mingw32}

# Every file of the SDK and where its content comes from.
declare -A origin=(
    [bin/x64/ostrellapi.dll]=$x64/bin/ostrellapi.dll
    [bin/x64/ostrell-check.exe]=$x64/bin/ostrell-check.exe
    [lib/x64/libostrellapi.dll.a]=$x64/lib/libostrellapi.dll.a
    [lib/x64/ostrellapi.lib]=$x64/lib/ostrellapi.lib
    [lib/x64/ostrellapi.def]=$source/ostrellapi/ostrellapi-x64.def
    [bin/ostrellapi.dll]=$build/bin/ostrellapi.dll
    [bin/ostrellmsi.dll]=$build/bin/ostrellmsi.dll
    [wix/OstrellCompatibility.wxi]=$source/wix/OstrellCompatibility.wxi
    [wix/OstrellCompatibility.wxs]=$source/wix/OstrellCompatibility.wxs
    [wix/v4/OstrellCompatibility.wxs]=$source/wix/v4/OstrellCompatibility.wxs
    [bin/ostrell-check.exe]=$build/bin/ostrell-check.exe
    [include/ostrellapi.h]=$source/ostrellapi/ostrellapi.h
    [lib/cmake/Ostrell/OstrellConfig.cmake]=$source/sdk/cmake/OstrellConfig.cmake
    [lib/cmake/Ostrell/OstrellConfigVersion.cmake]=$build/generated/OstrellConfigVersion.cmake
    [lib/libostrellapi.dll.a]=$build/lib/libostrellapi.dll.a
    [lib/ostrellapi.lib]=$build/lib/ostrellapi.lib
    [lib/ostrellapi.def]=$source/sdk/ostrellapi.def
    [nsis/OstrellCompatibility.nsh]=$source/nsis/OstrellCompatibility.nsh
    [README.md]=$build/generated/README.md
    [CHANGELOG.md]=$build/generated/CHANGELOG.md
    [LICENSE]=$source/LICENSE
    [inno/OstrellCompatibility.iss]=$source/inno/OstrellCompatibility.iss
)
# The examples go out as they are in the source tree, whatever they hold.
while IFS= read -r file; do
    origin[examples/$file]=$source/examples/$file
done < <(cd "$source/examples" && find . -type f | sed 's|^\./||')
# The machine states too.
while IFS= read -r file; do
    origin[states/$file]=$source/sdk/states/$file
done < <(cd "$source/sdk/states" && find . -type f | sed 's|^\./||')
for required in examples/c/caller.c examples/c/dynamic.c examples/inno/ostrell.iss \
                examples/wix/ostrell-example.wxs examples/wix/v4/ostrell-example.wxs; do
    [ -n "${origin[$required]:-}" ] || fail "$required is missing from the source tree"
done
ls "$source"/examples/nsis/* >/dev/null 2>&1 || fail "the source tree has no examples/nsis/ files"

expected=$(printf '%s\n' "${!origin[@]}" | sort)
installed=$(cd "$sdk" && find . -type f | sed 's|^\./||' | sort)
missing=$(comm -23 <(echo "$expected") <(echo "$installed"))
extra=$(comm -13 <(echo "$expected") <(echo "$installed"))
[ -z "$missing" ] && pass "all $(wc -l <<<"$expected") files installed" || fail "not installed: $missing"
[ -z "$extra" ] && pass "nothing else installed" || fail "installed but not part of the SDK: $extra"
stray_programs=$(cd "$sdk" && find . -type f -iname '*.exe' ! -path ./bin/ostrell-check.exe \
                 ! -path ./bin/x64/ostrell-check.exe)
[ -z "$stray_programs" ] || fail "programs other than the checker installed: $stray_programs"

for file in "${!origin[@]}"; do
    [ -f "$sdk/$file" ] || continue
    cmp -s "$sdk/$file" "${origin[$file]}" || fail "$file differs from ${origin[$file]}"
done
pass "installed files are the built and written ones, byte for byte"

# The SDK's README speaks to installer authors: the version it names is the package's, and it
# knows nothing of the source tree's scripts and tests. The changelog's newest release is this one.
version=${package#Ostrell-}
version=${version%-win32}
grep -q "^# .* $version\$" "$sdk/README.md" && pass "README.md names version $version" \
    || fail "README.md's title does not name version $version"
if grep -nE '\./ostrell|tests/|ctest|CMakePresets' "$sdk/README.md" >"$work/dev-words"; then
    fail "README.md speaks of the source tree: $(head -n 3 "$work/dev-words" | tr '\n' ' ')"
else
    pass "README.md says nothing of the source tree"
fi
newest=$(sed -n 's/^## \[\([0-9][0-9.]*\)\].*/\1/p' "$sdk/CHANGELOG.md" | head -n 1)
[ "$newest" = "$version" ] && pass "CHANGELOG.md's newest release is $version" \
    || fail "CHANGELOG.md's newest release is '$newest', not $version"
# Released versions only: the source tree's changelog without its [Unreleased] section, the
# releases' sections as they are written.
releases() { sed -n '/^## \[[0-9]/,$p' "$1"; }
if grep -n 'Unreleased' "$sdk/CHANGELOG.md" >"$work/unreleased"; then
    fail "CHANGELOG.md tells what is not released: $(head -n 2 "$work/unreleased" | tr '\n' ' ')"
elif [ "$(releases "$sdk/CHANGELOG.md")" != "$(releases "$source/CHANGELOG.md")" ] \
        || [ "$(sed '/^## \[/,$d' "$sdk/CHANGELOG.md")" != "$(sed '/^## \[/,$d' "$source/CHANGELOG.md")" ]; then
    fail "CHANGELOG.md's releases are not the source tree's"
else
    pass "CHANGELOG.md holds the released versions only, as the source tree tells them"
fi

# The C examples against the installed SDK, with the commands their comments give.
examples=$sdk/examples/c
links_ok=1
"$cc" "$examples/caller.c" -I "$sdk/include" -L "$sdk/lib" -lostrellapi -o "$work/caller-l.exe" \
    2>"$work/link.log" || { fail "caller.c does not link with -lostrellapi: $(cat "$work/link.log")"; links_ok=0; }
"$cc" "$examples/caller.c" -I "$sdk/include" "$sdk/lib/ostrellapi.lib" -o "$work/caller-lib.exe" \
    2>"$work/link.log" || { fail "caller.c does not link with ostrellapi.lib: $(cat "$work/link.log")"; links_ok=0; }
"$cc" "$examples/dynamic.c" -I "$sdk/include" -o "$work/dynamic.exe" \
    2>"$work/link.log" || { fail "dynamic.c does not build: $(cat "$work/link.log")"; links_ok=0; }
[ "$links_ok" -eq 1 ] && pass "caller.c links with either installed import library; dynamic.c builds"
# The same for a 64-bit caller, with lib/x64.
if ! command -v "$cc64" >/dev/null; then
    fail "no 64-bit compiler $cc64"
else
    links64_ok=1
    for library in "-L $sdk/lib/x64 -lostrellapi" "$sdk/lib/x64/ostrellapi.lib"; do
        # shellcheck disable=SC2086 # the -L and -l pair is two arguments
        "$cc64" "$examples/caller.c" -I "$sdk/include" $library -o "$work/caller64.exe" \
            2>"$work/link.log" || {
            fail "caller.c does not link for x86-64 with $library: $(cat "$work/link.log")"
            links64_ok=0
        }
    done
    [ "$links64_ok" -eq 1 ] && pass "caller.c links for x86-64 with either library in lib/x64"
fi
if [ -f "$work/caller-l.exe" ]; then
    perl "$source/tests/pe/pe-headers.pl" "$work/caller-l.exe" | grep -q '^import ostrellapi.dll ' \
        && pass "-lostrellapi binds the caller to ostrellapi.dll" \
        || fail "the caller linked with -lostrellapi does not import ostrellapi.dll"
fi

# The zip that ships, made by the SDK's own script into a folder of the test's, unsigned.
dist=$work/dist
if env -u OSTRELL_SIGN_PKCS12 bash "$source/tools/make-sdk.sh" "$cmake" "$build" "$dist" \
        >"$work/make-sdk.log" 2>&1 && [ -f "$dist/$package.zip" ]; then
    pass "make-sdk.sh made $package.zip"
    listed=$(cd "$work" && "$cmake" -E tar tf "$dist/$package.zip" | grep -v '/$' | sort)
    in_zip=$(printf '%s\n' "${!origin[@]}" SHA256SUMS | sed "s|^|$package/|" | sort)
    [ "$listed" = "$in_zip" ] && pass "the zip holds the same files under $package/, and SHA256SUMS" \
        || fail "the zip's files differ: $(diff <(echo "$in_zip") <(echo "$listed") | grep '^[<>]')"
    mkdir "$work/unzipped"
    (cd "$work/unzipped" && "$cmake" -E tar xf "$dist/$package.zip") \
        || fail "the zip does not unpack"
    differing=0
    for file in "${!origin[@]}"; do
        cmp -s "$work/unzipped/$package/$file" "$sdk/$file" || { fail "the zip's $file differs"; differing=1; }
    done
    [ "$differing" -eq 0 ] && pass "the zip's files are the installed ones, byte for byte"
    # The sums in the zip: every file of the SDK's folder but SHA256SUMS itself, by its path there,
    # each right; and the sums beside the zip: the zip's and every file's in it, each right.
    inner=$work/unzipped/$package/SHA256SUMS
    summed=$(sed 's/^[0-9a-f]\{64\}  //' "$inner" 2>/dev/null | sort)
    [ "$summed" = "$expected" ] && pass "the zip's SHA256SUMS lists each of its other files" \
        || fail "the zip's SHA256SUMS lists otherwise: $(diff <(echo "$expected") <(echo "$summed") | grep '^[<>]' | head -n 5 | tr '\n' ' ')"
    (cd "$work/unzipped/$package" && sha256sum --quiet -c SHA256SUMS) >"$work/sums.log" 2>&1 \
        && pass "sha256sum -c SHA256SUMS in the unpacked SDK" \
        || fail "the zip's SHA256SUMS does not check: $(head -n 3 "$work/sums.log" | tr '\n' ' ')"
    outer=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | sort)
    [ "$outer" = "$(printf '%s\n' "$package.zip" $in_zip | sort)" ] \
        && pass "the SHA256SUMS beside the zip lists the zip and each file in it" \
        || fail "the SHA256SUMS beside the zip lists otherwise"
    (cd "$dist" && sha256sum --quiet -c SHA256SUMS) >"$work/sums.log" 2>&1 \
        && pass "sha256sum -c SHA256SUMS beside the zip" \
        || fail "the SHA256SUMS beside the zip does not check: $(head -n 3 "$work/sums.log" | tr '\n' ' ')"
else
    cat "$work/make-sdk.log"
    fail "make-sdk.sh made no $package.zip"
fi

finish
