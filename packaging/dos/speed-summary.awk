# Reads the measured speed table (docs/dos-speed.txt: `scene` and the cycle counts, then one
# line per scene with, for each count, its frames a second and its share of ticks without a
# frame) and prints, as `what` asks:
#   table    one line per cycle count: the slowest scene's frames a second, the median
#            scene's, and how many scenes begin a frame in every 50 Hz tick
#   cycles   the count DOSBOX.CONF sets: the lowest at which every scene begins a frame in
#            every tick, or the highest measured when none does
#   smooth   1 when that count plays every scene smoothly, 0 when not
#   scenes   at that count, how many scenes do not begin a frame in every tick
# A malformed table ends with status 1 and a sentence naming the line.
function fail(message) { print "speed table: " message > "/dev/stderr"; failed = 1; exit 1 }
function thousands(n,    s) {
    s = sprintf("%d", n)
    while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]([,]|$)/, ",&", s)
    return s
}
/^#/ || /^[ \t]*$/ { next }
$1 == "scene" {
    counts = NF - 1
    for (c = 1; c <= counts; c++) {
        if ($(c + 1) !~ /^[0-9]+$/) fail("line " NR ": a cycle count is not a number")
        count[c] = $(c + 1)
    }
    next
}
{
    if (!counts) fail("line " NR ": a scene before the header line")
    if (NF != 1 + 2 * counts || $1 !~ /^[0-9]+$/) fail("line " NR ": not a scene and " counts " pairs of figures")
    scenes++
    if ($1 != scenes) fail("line " NR ": scene " $1 " where scene " scenes " was due")
    for (c = 1; c <= counts; c++) {
        fps = $(2 * c); missed = $(2 * c + 1)
        if (fps !~ /^[0-9]+(\.[0-9]+)?$/ || missed !~ /^[0-9]+(\.[0-9]+)?%$/) fail("line " NR ": a figure is not a number")
        rate[c, scenes] = fps + 0
        if (missed + 0 == 0) every_tick[c]++
    }
}
END {
    if (failed) exit 1
    if (!scenes) fail("no scenes")
    chosen = counts
    for (c = counts; c >= 1; c--) if (every_tick[c] == scenes) chosen = c
    if (what == "cycles") { print count[chosen]; exit }
    if (what == "smooth") { print (every_tick[chosen] == scenes ? 1 : 0); exit }
    if (what == "scenes") { print scenes - every_tick[chosen]; exit }
    print "      DOSBox        frames a second          scenes with a frame"
    print "      cycles     slowest scene   median      in every 50 Hz tick"
    for (c = 1; c <= counts; c++) {
        n = 0
        for (s = 1; s <= scenes; s++) sorted[++n] = rate[c, s]
        for (i = 2; i <= n; i++) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
        median = n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
        printf "  %10s     %10.1f  %9.1f          %2d of %d\n", thousands(count[c]), sorted[1], median, every_tick[c] + 0, scenes
    }
}
