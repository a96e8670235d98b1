#!/bin/sh
# Writes README.txt for the Windows zip: the parts of README.md between
# "<!-- README.txt -->" and "<!-- /README.txt -->" lines, as plain text with
# CRLF line ends, so that Notepad shows it as it should. Headings are
# underlined, tables become lists, and the Markdown marks go.
# usage: windowsReadme.sh README.md VERSION > README.txt
set -eu
readme=$1
version=$2

{
    printf 'Tachglow %s\n\n' "$version"
    awk '
        /^<!-- \/README\.txt -->$/ { inside = 0; print ""; next }
        /^<!-- README\.txt -->$/   { inside = 1; next }
        !inside                    { next }
        /^<!--/                    { next }
        # A table becomes a list: the first column, then the others under their headings.
        /^\|/ {
            n = split(substr($0, 2, length($0) - 2), cells, /[[:space:]]*\|[[:space:]]*/)
            for (i = 1; i <= n; i++) gsub(/^[[:space:]]+|[[:space:]]+$/, "", cells[i])
            if (!inTable) { inTable = 1; for (i = 1; i <= n; i++) heads[i] = cells[i]; next }
            if (cells[1] ~ /^-+$/) next
            print "- " cells[1]
            for (i = 2; i <= n; i++) print "  " heads[i] ": " cells[i]
            next
        }
        { inTable = 0 }
        /^#+ / {
            level = index($0, " ") - 1
            title = substr($0, level + 2)
            print title
            line = title; gsub(/./, (level <= 2 ? "=" : "-"), line)
            print line
            next
        }
        { print }
    ' "$readme" |
        sed -e 's/`//g' -e 's/\*\*//g' -e 's/\[\([^]]*\)\](\([^)]*\))/\1 (\2)/g' |
        cat -s
    printf 'Licence: MIT, see LICENSE.txt.\n'
} | sed 's/$/\r/'
