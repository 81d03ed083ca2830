#!/usr/bin/env bash
# The checker's exit statuses are told in two places that installer authors read: its --help
# text (kHelp in tools/ostrell-check.c) and the table in docs/checker.md, which the SDK's README
# takes. Both must name the same statuses, and each the one the checker's enum gives it.
# Usage: check-exit-statuses.sh SOURCE_DIR
set -u
source=$1
checker=$source/tools/ostrell-check.c

# "0 1 2 3 4": the statuses the help text lists, one a line after "Exit status:".
help=$(awk '/"Exit status:/ {on = 1; next}
            on && match($0, /^ *"  [0-9]+  /) {s = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", s); print s}
            on && /;$/ {on = 0}' "$checker" | tr '\n' ' ')
# The same from the page's table between its markers.
page=$(sed -n '/<!-- exit-statuses -->/,/<!-- \/exit-statuses -->/p' "$source/docs/checker.md" |
       grep -oE '^\| [0-9]+ ' | tr -dc '0-9\n' | tr '\n' ' ')
# And from the enum the checker returns.
codes=$(grep -oE '\bExit[A-Za-z]+ = [0-9]+' "$checker" | grep -oE '[0-9]+$' | sort -n | tr '\n' ' ')

echo "help text:  $help"
echo "page:       $page"
echo "enum:       $codes"
if [ -z "$help" ] || [ "$help" != "$page" ] || [ "$help" != "$codes" ]; then
    echo "FAIL: the checker's exit statuses differ between its help, docs/checker.md and its enum"
    exit 1
fi
echo "ok: the same exit statuses in all three"
