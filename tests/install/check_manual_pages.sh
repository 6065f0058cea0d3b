#!/bin/sh
# The manual pages as built: each describes every option its program's --help lists, names
# the version the program prints, and (where man is installed) formats without a warning.
#   check_manual_pages.sh BUILD
set -eu
build=$1
status=0
check() {  # program page
    program=$1; page=$2
    text=$(gzip -dc "$page" | sed 's/\\-/-/g')
    for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        printf '%s\n' "$text" | grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" ||
            { echo "$(basename "$page"): no $option, which $(basename "$program") --help lists"; status=1; }
    done
    version=$("$program" --version | cut -d ' ' -f 2)
    printf '%s\n' "$text" | head -n 1 | grep -qF "Gloamwick $version" ||
        { echo "$(basename "$page"): its heading does not name version $version"; status=1; }
    if command -v man >/dev/null 2>&1; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$(basename "$page"): man warns: $warnings"; status=1; }
    fi
}
check "$build/src/host/desktop/gloamwick" "$build/docs/man/gloamwick.6.gz"
check "$build/src/host/capture/gloamwick-capture" "$build/docs/man/gloamwick-capture.1.gz"
[ "$status" -eq 0 ] && echo "both manual pages describe every option of their program's --help"
exit "$status"
