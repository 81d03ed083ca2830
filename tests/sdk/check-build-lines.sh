#!/usr/bin/env bash
# The build lines the pages give, run as an author pastes them into a shell, in an SDK tree that
# `cmake --install` makes: makensis from examples/nsis with forward slashes, wixl from bin/ with
# the package written outside the SDK. Each works as written, and each given a wrong path stops
# with the toolkit's own error naming that path as it was typed; wixl without OstrellMsiDll stops
# with the include's message naming it, and writes no package. The README's C snippet, taken out
# of the installed README, compiles as C and as C++ for x86 and x86-64 with -Wall -Wextra
# -Werror, and its link lines link examples/c/caller.c; a 64-bit link given lib/ stops as the
# README says.
# Usage: check-build-lines.sh CMAKE BUILD_DIR MAKENSIS WIXL CC
set -u
cmake=$1 build=$2 makensis=$3 wixl=$4 cc=$5
source "$(dirname "$0")/checks.sh"

make_work lines
sdk=$work/sdk
"$cmake" --install "$build" --prefix "$sdk" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

setup=$work/setup.exe
expect_build "makensis -DOSTRELL_DLL=../../bin/ostrellapi.dll from examples/nsis" \
    "$sdk/examples/nsis" ok "$setup" "" \
    "$makensis" -V2 -DOSTRELL_DLL=../../bin/ostrellapi.dll -DOSTRELL_OUTFILE="$setup" \
    ostrell-example.nsi
expect_build "makensis given a DLL that is not there" "$sdk/examples/nsis" fails "$setup" \
    "../../bin/no-such.dll" \
    "$makensis" -V2 -DOSTRELL_DLL=../../bin/no-such.dll -DOSTRELL_OUTFILE="$setup" \
    ostrell-example.nsi
# The module of the installer's architecture, whichever of the SDK's two paths is given; when it
# is not there, makensis stops with the include's message naming it.
expect_build "makensis -DOSTRELL_DLL=../../bin/x64/ostrellapi.dll, a 32-bit installer" \
    "$sdk/examples/nsis" ok "$setup" "" \
    "$makensis" -V2 -DOSTRELL_DLL=../../bin/x64/ostrellapi.dll -DOSTRELL_OUTFILE="$setup" \
    ostrell-example.nsi
expect_build "makensis -DOSTRELL_AMD64 -DOSTRELL_DLL=../../bin/x64/ostrellapi.dll" \
    "$sdk/examples/nsis" ok "$setup" "" \
    "$makensis" -V2 -DOSTRELL_AMD64 -DOSTRELL_DLL=../../bin/x64/ostrellapi.dll \
    -DOSTRELL_OUTFILE="$setup" ostrell-example.nsi
mkdir -p "$work/only64/x64" "$work/only32"
cp "$sdk/bin/x64/ostrellapi.dll" "$work/only64/x64/"
cp "$sdk/bin/ostrellapi.dll" "$work/only32/"
expect_build "makensis, a 32-bit installer given a 64-bit module with no 32-bit one beside it" \
    "$sdk/examples/nsis" fails "$setup" \
    "a 32-bit installer loads only the 32-bit module, $work/only64/ostrellapi.dll, which is not there" \
    "$makensis" -V2 -DOSTRELL_DLL="$work/only64/x64/ostrellapi.dll" -DOSTRELL_OUTFILE="$setup" \
    ostrell-example.nsi
expect_build "makensis -DOSTRELL_AMD64 given a 32-bit module with no x64 folder beside it" \
    "$sdk/examples/nsis" fails "$setup" \
    "a 64-bit installer loads only the 64-bit module, $work/only32/x64/ostrellapi.dll, which is not there" \
    "$makensis" -V2 -DOSTRELL_AMD64 -DOSTRELL_DLL="$work/only32/ostrellapi.dll" \
    -DOSTRELL_OUTFILE="$setup" ostrell-example.nsi

package=$work/package.msi
expect_build "wixl -I ../wix -D OstrellMsiDll=ostrellmsi.dll from bin, the package outside the SDK" \
    "$sdk/bin" ok "$package" "" \
    "$wixl" -I ../wix -D OstrellMsiDll=ostrellmsi.dll -o "$package" \
    ../examples/wix/ostrell-example.wxs
# The README's 64-bit package: the example with the changes it names (ProgramFiles64Folder,
# Win64="yes" on each component), beside it for its readme, built with its wixl line.
x64_wxs=$sdk/examples/wix/ostrell-example-x64.wxs
sed -e 's/Id="ProgramFilesFolder"/Id="ProgramFiles64Folder"/' \
    -e 's/<Component Id="\([A-Za-z]*\)" Guid=/<Component Id="\1" Win64="yes" Guid=/' \
    "$sdk/examples/wix/ostrell-example.wxs" >"$x64_wxs"
[ "$(grep -c 'Win64="yes"' "$x64_wxs")" -eq 2 ] \
    || fail "the 64-bit package's changes did not reach the example's two components"
expect_build "wixl -a x64 from bin, the example with ProgramFiles64Folder and Win64=\"yes\"" \
    "$sdk/bin" ok "$package" "" \
    "$wixl" -a x64 -I ../wix -D OstrellMsiDll=ostrellmsi.dll -o "$package" \
    ../examples/wix/ostrell-example-x64.wxs
rm -f "$x64_wxs"
expect_build "wixl without OstrellMsiDll" "$sdk/bin" fails "$package" "OstrellMsiDll is not set" \
    "$wixl" -I ../wix -o "$package" ../examples/wix/ostrell-example.wxs
expect_build "wixl given a DLL that is not there" "$sdk/bin" fails "$package" "no-such.dll" \
    "$wixl" -I ../wix -D OstrellMsiDll=no-such.dll -o "$package" \
    ../examples/wix/ostrell-example.wxs
# The C snippet of the README's "C and C++" section, its first ```c block, as an author pastes
# it: its #include lines at the top of a file, its statements in a function.
readme=$sdk/README.md
snippet=$(awk '/^## C and C\+\+/ {section = 1; next} /^## / {section = 0}
               section && /^```c$/ && !done {code = 1; next}
               code && /^```$/ {code = 0; done = 1}
               code' "$readme")
if [ -z "$snippet" ]; then
    fail "README.md's C and C++ section has no \`\`\`c block"
else
    {
        grep '^#include' <<<"$snippet"
        echo "int main(void) {"
        grep -v '^#include' <<<"$snippet"
        echo "    return result + (int)flags;"
        echo "}"
    } >"$work/snippet.c"
    for compiler in "$cc" "${cc/i686/x86_64}"; do
        for language in c c++; do
            driver=$compiler
            [ "$language" = c ] || driver=${compiler%gcc}g++
            if "$driver" -x "$language" -Wall -Wextra -Werror -I "$sdk/include" \
                    -c "$work/snippet.c" -o "$work/snippet.o" >"$work/out.log" 2>&1; then
                pass "README.md's C snippet: $(basename "$driver") -x $language -Wall -Wextra -Werror"
            else
                fail "README.md's C snippet with $(basename "$driver") -x $language: $(head -n 4 "$work/out.log" | tr '\n' ' ')"
            fi
        done
    done
fi

# The link lines below it, each run in examples/c with SDK as ../..; then the 64-bit line given
# lib/ instead of lib/x64, which fails with the words the README quotes.
mapfile -t links < <(awk '/^## C and C\+\+/ {section = 1; next} /^## / {section = 0}
                          section && /^```sh$/ {code = 1; next} code && /^```$/ {code = 0}
                          section && code && !/^#/' "$readme")
[ "${#links[@]}" -eq 2 ] || fail "README.md's C section has ${#links[@]} link lines, not 2 (32-bit, 64-bit)"
for link in "${links[@]}"; do
    # shellcheck disable=SC2086 # the README's line, split as a shell splits it
    expect_build "$link" "$sdk/examples/c" ok "$sdk/examples/c/caller.exe" "" ${link//SDK/..\/..}
    rm -f "$sdk/examples/c/caller.exe"
done
wrong=${links[1]:-x86_64-w64-mingw32-gcc}
wrong=${wrong//SDK\/lib\/x64/SDK\/lib}
grep -qF 'skipping incompatible SDK/lib/libostrellapi.dll.a when searching for -lostrellapi' "$readme" \
    || fail "README.md does not quote ld's words for a 64-bit link with lib/"
# shellcheck disable=SC2086
expect_build "$wrong" "$sdk/examples/c" fails "$sdk/examples/c/caller.exe" \
    "skipping incompatible ../../lib/libostrellapi.dll.a when searching for -lostrellapi" \
    ${wrong//SDK/..\/..}

leftovers=$(cd "$sdk" && find . -name '*.msi' -o -name '*.exe' ! -name ostrell-check.exe)
if [ -z "$leftovers" ]; then pass "nothing written into the SDK"
else fail "written into the SDK: $leftovers"; fi

finish
