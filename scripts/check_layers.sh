#!/usr/bin/env bash
# Checks that every #include in a source tree follows the layer order: a folder may include its
# own headers and those of the folders below it, never a folder above it or beside it.
# Usage: scripts/check_layers.sh [SRC_DIR]   (default: src/ of this checkout). Exit 1 on a wrong edge.
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
cd "$root"

# Bottom to top. Folders on one line share a rank and may not include each other.
layers='
kit/core
kit/db kit/net kit/services
kit/ui
kit/web kit/media kit/cast
model
net
store
util
download
app
promo
browse
user
download/screens
player
shell
'

grep -rn --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
awk -v layers="$layers" '
BEGIN {
    n = split(layers, lines, "\n"); rank = 0
    for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^[[:space:]]*$/) continue
        m = split(lines[i], names, " ")
        for (j = 1; j <= m; j++) level[names[j]] = rank
        rank++
    }
    bad = 0
}
# The layer a path belongs to: a two-part key where the table has one, else the first folder.
function key(path,    parts, k) {
    split(path, parts, "/")
    k = parts[1] "/" parts[2]
    if (k in level) return k
    return parts[1]
}
{
    file = $0; sub(/^\.\//, "", file); sub(/:.*/, "", file)
    line = $0; sub(/^[^:]*:/, "", line); lineno = line; sub(/:.*/, "", lineno); sub(/^[^:]*:/, "", line)
    inc = line; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
    if (file !~ /\//) next                   # a file at the top of the tree has no layer
    from = key(file)
    if (!(from in level)) { printf "%s: folder \"%s\" is not in the layer table\n", file, from; bad = 1; next }
    if (inc ~ /^\.\.\//) { printf "%s:%s: includes \"%s\" by a relative path out of its folder\n", file, lineno, inc; bad = 1; next }
    if (inc !~ /\//) next                    # a header beside the file
    to = key(inc)
    if (to == from) next
    if (!(to in level)) next                 # not a folder of this tree (a library header)
    if (level[to] < level[from]) next
    printf "%s:%s: %s may not include %s (\"%s\")\n", file, lineno, from, to, inc
    bad = 1
}
END { exit bad }
'
