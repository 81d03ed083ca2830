#!/usr/bin/env bash
# Reports every C and C++ file of the tree that clang-format, with the tree's .clang-format,
# would change, and fails when there is one. The files: every .c, .cpp and .h that git knows or
# would add, but examples/, which installer authors copy as they are, and the 1.0.0 examples in
# tests/sdk/sdk-1.0.0/, which stay as 1.0.0 shipped them. To format them:
#   git ls-files -co --exclude-standard -- '*.c' '*.cpp' '*.h' ':!:examples/*' \
#       ':!:tests/sdk/sdk-1.0.0/*' | xargs clang-format -i
# Usage: check-format.sh SOURCE_DIR CLANG_FORMAT
set -u
source=$1 clang_format=$2
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "FAIL: no clang-format ($clang_format; Debian's package clang-format)"
    exit 1
fi
cd "$source" || exit 1
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.c' '*.cpp' '*.h' ':!:examples/*' \
                         ':!:tests/sdk/sdk-1.0.0/*')
[ "${#files[@]}" -gt 0 ] || { echo "FAIL: no source files listed (not a git tree?)"; exit 1; }
unformatted=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue  # deleted in the work tree, not yet in git
    "$clang_format" --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
done
if [ "${#unformatted[@]}" -ne 0 ]; then
    echo "FAIL: ${#unformatted[@]} of ${#files[@]} files are not formatted ($("$clang_format" --version)):"
    printf '  %s\n' "${unformatted[@]}"
    echo "format them with: clang-format -i FILE..."
    exit 1
fi
echo "ok:   all ${#files[@]} files formatted ($("$clang_format" --version))"
