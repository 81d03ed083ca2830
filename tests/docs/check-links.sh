#!/usr/bin/env bash
# Every link between the project's pages resolves: each relative link in README.md, CHANGELOG.md
# and docs/*.md names a file of the tree, and each #anchor a heading of the page it points to
# (as GitHub makes anchors: lower case, punctuation dropped, blanks to hyphens).
# Usage: check-links.sh SOURCE_DIR
set -u
source=$1
failures=0
checked=0

anchors() {
    grep -E '^#{1,6} ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' \
        | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for page in "$source/README.md" "$source/CHANGELOG.md" "$source"/docs/*.md; do
    [ -f "$page" ] || continue
    dir=$(dirname "$page")
    name=${page#"$source"/}
    # Links outside code blocks only.
    links=$(awk '/^```/ {code = !code; next} !code' "$page" \
        | grep -oE '\]\([^)]+\)' | sed -E 's/^\]\(//; s/\)$//')
    while IFS= read -r link; do
        [ -n "$link" ] || continue
        case "$link" in http://*|https://*|mailto:*) continue ;; esac
        checked=$((checked + 1))
        file=${link%%#*}
        anchor=
        [ "$file" = "$link" ] || anchor=${link#*#}
        target=$page
        [ -z "$file" ] || target=$dir/$file
        if ! [ -e "$target" ]; then
            echo "FAIL: $name links to $link: no $file"
            failures=$((failures + 1))
        elif [ -n "$anchor" ] && ! anchors "$target" | grep -qx -- "$anchor"; then
            echo "FAIL: $name links to $link: no heading #$anchor in ${target#"$source"/}"
            failures=$((failures + 1))
        fi
    done <<<"$links"
done

if [ "$failures" -ne 0 ]; then echo "$failures of $checked links do not resolve"; exit 1; fi
[ "$checked" -gt 0 ] || { echo "FAIL: no link found (was the tree given?)"; exit 1; }
echo "all $checked links resolve"
