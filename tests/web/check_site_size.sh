#!/bin/sh
# The whole browser page, gzipped, stays under 300 KB (300,000 bytes): every file of the
# site, in every folder, compressed on its own, as a web server sends it. Skipped (77) when
# there is no site.
set -eu
site="$1"
[ -f "$site/gloamwick.wasm" ] || exit 77
limit=300000
raw=0
gzipped=0
count=0
for file in $(find "$site" -type f | sort); do
    raw=$((raw + $(wc -c <"$file")))
    gzipped=$((gzipped + $(gzip -9 -c "$file" | wc -c)))
    count=$((count + 1))
done
echo "the site is $count files, $raw bytes, $gzipped bytes gzipped (the limit: $limit)"
[ "$gzipped" -lt "$limit" ]
