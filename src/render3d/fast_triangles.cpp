// Triangles in 128-bit lanes (SSE2, or WebAssembly SIMD by sse2_lanes.h). Most of a 3D
// frame's triangles are at most eight rows high and most of their spans a few pixels wide,
// so the cost of the plain path is per triangle and per row: three edge loops and a row
// loop whose exits, a span-length dispatch and a depth test per pixel no processor
// predicts. Here the edges of a triangle are worked out for eight rows at once, one lane a
// row (a triangle of up to eight rows in one band, a taller one band after band), and a
// span of up to eight pixels is one eight-byte block of each buffer: its values from a
// table, the depth test and the store for all its pixels together; a longer span goes
// eight pixels at a time. The bands of a mesh's faces are made ready as they come and filled
// a batch at a time (BandQueue). The values are exactly the plain path's (the tests compare
// the two on every shape).
#include "render3d/render3d.h"

#if defined(GLOAMWICK_RENDER3D_LANES)
#include "render3d/sse2_lanes.h"

#include <array>
#include <cstdint>
#include <utility>

#include "render3d/arithmetic.h"

namespace gloamwick {
namespace {

constexpr int lanes = small_triangle_rows;  // rows of a triangle, pixels of a block
constexpr int steps_per_count = 513;        // interpolation steps run from -256 to 256

// Value k of an n-step interpolation is start + k x step / n truncated towards zero; for n
// up to eight the 16-bit accumulator k x step never wraps, so the offset from the start is
// that quotient, and as the value is a byte, the quotient's low byte will do. An entry of
// the table holds the offsets of k = 0 .. n - 1 as the bytes of a word, and beside it the
// same offsets in reverse order (byte j holds k = n - 1 - j), for a span drawn leftwards
// whose block starts at its far end. Bytes from n on are zero.
constexpr std::uint64_t interpolation_offsets(int step, int n, bool reversed) {
    std::uint64_t bytes = 0;
    for (int j = 0; j < n; ++j) {
        const int k = reversed ? n - 1 - j : j;
        bytes |= std::uint64_t{static_cast<std::uint8_t>(k * step / n)} << (8 * j);
    }
    return bytes;
}

constexpr int offsets_index(int n, int step) { return 2 * ((n - 1) * steps_per_count + step + 256); }

struct OffsetTable {
    std::uint64_t entries[2 * lanes * steps_per_count];
};

constexpr OffsetTable make_offset_table() {
    OffsetTable table{};
    for (int n = 1; n <= lanes; ++n)
        for (int step = -256; step <= 256; ++step) {
            table.entries[offsets_index(n, step)] = interpolation_offsets(step, n, false);
            table.entries[offsets_index(n, step) + 1] = interpolation_offsets(step, n, true);
        }
    return table;
}

// The offset tables are constants of the native program. The page's WebAssembly works them
// out as its module starts instead (a fraction of a millisecond): shipped in it, they would be
// 274 KB of the page's download. Nothing writes them after that (tables_made below).
#if defined(__wasm__)
alignas(64) OffsetTable offset_table;
#else
alignas(64) constexpr OffsetTable offset_table = make_offset_table();
#endif

Lanes128 broadcast(int value) { return _mm_set1_epi16(static_cast<std::int16_t>(value)); }

// The eight bytes at the table's entry `index` (a count of words), in the low half.
Lanes128 load_offsets(int index) {
    return _mm_loadl_epi64(reinterpret_cast<const Lanes128*>(&offset_table.entries[index]));
}

// floor(numerator / dy) for numerators up to 2393 as the high half of 2 x numerator times
// floor(2^15 / dy) + 1 (docs/ARCHITECTURE.md, "Eight rows at a time"); dy 0 takes 2^15.
constexpr std::uint16_t halved_reciprocals[lanes] = {32768, 32769, 16385, 10923, 8193, 6554, 5462, 4682};

// The numerator of an edge's first row: dy >> 1 for a steep edge, ceil(adx / 2) - 1 for a
// flat one (see lay_edge), and 2 x adx for an edge on one row, which the bound adx then
// makes its lower end. Which it is follows the picture, so it is chosen with masks.
int edge_start(int adx, int dy) {
    const int steep = (adx - dy - 1) >> 31;  // all ones when dy >= adx
    const int one_row = (dy - 1) >> 31;      // all ones when dy is 0
    const int flat_start = adx - (adx >> 1) - 1;
    const int slope_start = flat_start ^ ((flat_start ^ (dy >> 1)) & steep);
    return slope_start ^ ((slope_start ^ (2 * adx)) & one_row);
}

// One edge over the triangle's eight rows: lane r is the triangle's row r, and the edge's
// upper corner lies on row `first`. Lanes above the edge or below its lower corner hold
// nothing of use; the caller takes only the edge's own rows.
struct EdgeLanes {
    Lanes128 x;      // eight words
    Lanes128 depth;  // eight bytes in the low half
    Lanes128 shade;  // eight bytes in the low half
};

[[gnu::always_inline]] inline EdgeLanes edge_lanes(const FaceCorner& upper, const FaceCorner& lower, int first) {
    const Lanes128 row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const int x_difference = lower.x - upper.x;
    const int x_sign = x_difference >> 31;  // 0 rightwards, -1 leftwards
    const int adx = (x_difference ^ x_sign) - x_sign;
    const int dy = lower.y - upper.y;
    const int start = edge_start(adx, dy);

    const Lanes128 k = _mm_sub_epi16(row, broadcast(first));
    const Lanes128 adx_lanes = broadcast(adx);
    const Lanes128 numerator =
        _mm_add_epi16(broadcast(start), _mm_mullo_epi16(k, adx_lanes));
    const Lanes128 quotient = _mm_mulhi_epu16(_mm_add_epi16(numerator, numerator),
                                             broadcast(halved_reciprocals[dy]));
    const Lanes128 along = _mm_min_epi16(quotient, adx_lanes);
    const Lanes128 sign = broadcast(x_sign);
    const Lanes128 x = _mm_add_epi16(broadcast(upper.x),
                                    _mm_sub_epi16(_mm_xor_si128(along, sign), sign));

    // Rows from `first` on take the offsets of k = 0, 1, ...: the bytes moved up by `first`.
    const Lanes128 shift = _mm_cvtsi32_si128(8 * first);
    const Lanes128 depth = _mm_add_epi8(
        _mm_sll_epi64(load_offsets(offsets_index(dy + 1, interpolation_step(upper.depth, lower.depth))), shift),
        _mm_set1_epi8(static_cast<char>(upper.depth)));
    const Lanes128 shade = _mm_add_epi8(
        _mm_sll_epi64(load_offsets(offsets_index(dy + 1, interpolation_step(upper.shade, lower.shade))), shift),
        _mm_set1_epi8(static_cast<char>(upper.shade)));
    return {x, depth, shade};
}

Lanes128 select(Lanes128 mask, Lanes128 when_set, Lanes128 otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, when_set), _mm_andnot_si128(mask, otherwise));
}

// interpolation_step in 16-bit lanes: the difference moved one further from zero.
Lanes128 interpolation_steps(Lanes128 from, Lanes128 to) {
    const Lanes128 difference = _mm_sub_epi16(to, from);
    return _mm_add_epi16(difference, _mm_or_si128(_mm_srai_epi16(difference, 15), _mm_set1_epi16(1)));
}

// The spans of the rows of a band, each of up to eight pixels as one block of eight bytes in
// each buffer from its leftmost pixel, two rows to an SSE register. A span that is longer,
// or that starts beyond pixel 312 so that its block would reach into the next row, is left
// to fill_long_span; its lane, like a lane past the band's last row, takes a block of no pixels
// at `spare_block`, beyond the 64,000 pixels the screen shows. A band made ready to fill
// (prepare_band) holds for each row its block's position, its depths' and shades' entries
// in the offsets table and its count of pixels (0 for a row without a block), and for the
// rows left to fill_long_span, the ends of their spans.
struct ReadyBand {
    alignas(16) std::uint16_t positions[lanes];
    alignas(16) std::uint16_t depth_indices[lanes];
    alignas(16) std::uint16_t shade_indices[lanes];
    alignas(16) std::uint16_t xs_long[lanes];
    alignas(16) std::uint16_t xs_short[lanes];
    alignas(8) std::uint8_t counts[lanes];
    alignas(8) std::uint8_t depths_long[lanes];
    alignas(8) std::uint8_t depths_short[lanes];
    alignas(8) std::uint8_t shades_long[lanes];
    alignas(8) std::uint8_t shades_short[lanes];
    std::uint16_t first_y;
    std::uint16_t long_rows;  // the rows for fill_long_span, a bit each
};

// Bytes 0-7 of each row's lane, a pair of rows to a register: pair p holds rows 2p and
// 2p + 1, each byte repeated across its half.
struct RowPairs {
    Lanes128 of[lanes / 2];
};

RowPairs row_pairs(Lanes128 bytes) {
    const Lanes128 twice = _mm_unpacklo_epi8(bytes, bytes);
    const Lanes128 low = _mm_unpacklo_epi16(twice, twice), high = _mm_unpackhi_epi16(twice, twice);
    return {{_mm_unpacklo_epi32(low, low), _mm_unpackhi_epi32(low, low), _mm_unpacklo_epi32(high, high),
             _mm_unpackhi_epi32(high, high)}};
}

constexpr int last_block_start = screen_width - lanes;
constexpr std::uint16_t spare_block = screen_width * screen_height;
static_assert(spare_block + lanes <= buffer_bytes);

Lanes128 load_pair(const void* low, const void* high) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(static_cast<const Lanes128*>(low)),
                              _mm_loadl_epi64(static_cast<const Lanes128*>(high)));
}

void store_pair(void* low, void* high, Lanes128 pair) {
    _mm_storel_epi64(static_cast<Lanes128*>(low), pair);
    _mm_storel_epi64(static_cast<Lanes128*>(high), _mm_unpackhi_epi64(pair, pair));
}

// The strict depth test of a block: the span's depths outside it are made 0, which is
// never nearer, so the depths to keep are the larger of old and new, and a pixel takes the
// span's shade where the new depth exceeds the old (an unsigned difference above zero).
struct TestedBlock {
    Lanes128 depth, colour;
};

[[gnu::always_inline]] inline TestedBlock depth_test(Lanes128 span_depth, Lanes128 span_shade, Lanes128 in_span,
                                                     Lanes128 old_depth, Lanes128 old_colour) {
    const Lanes128 candidate = _mm_and_si128(span_depth, in_span);
    const Lanes128 not_nearer = _mm_cmpeq_epi8(_mm_subs_epu8(candidate, old_depth), _mm_setzero_si128());
    return {_mm_max_epu8(candidate, old_depth),
            _mm_or_si128(_mm_and_si128(not_nearer, old_colour), _mm_andnot_si128(not_nearer, span_shade))};
}

// The rows' blocks are all read before any is written: no two blocks overlap, and the
// processor need not wait for one row's stores before it reads the next row. A pixel
// changes only where it is in the span and strictly nearer; the other bytes of a block are
// stored back as they were.
[[gnu::always_inline]] inline void fill_blocks(std::uint8_t* colour, std::uint8_t* depth, const ReadyBand& blocks,
                                               const RowPairs& counts, const RowPairs& depth_starts,
                                               const RowPairs& shade_starts) {
    constexpr int pairs = lanes / 2;
    Lanes128 old_depths[pairs], old_colours[pairs];
    for (int p = 0; p < pairs; ++p) {
        const int low = blocks.positions[2 * p], high = blocks.positions[2 * p + 1];
        old_depths[p] = load_pair(depth + low, depth + high);
        old_colours[p] = load_pair(colour + low, colour + high);
    }
    const Lanes128 column = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    for (int p = 0; p < pairs; ++p) {
        const int r = 2 * p;
        const Lanes128 span_depth = _mm_add_epi8(
            load_pair(&offset_table.entries[blocks.depth_indices[r]], &offset_table.entries[blocks.depth_indices[r + 1]]),
            depth_starts.of[p]);
        const Lanes128 span_shade = _mm_add_epi8(
            load_pair(&offset_table.entries[blocks.shade_indices[r]], &offset_table.entries[blocks.shade_indices[r + 1]]),
            shade_starts.of[p]);
        const TestedBlock kept =
            depth_test(span_depth, span_shade, _mm_cmpgt_epi8(counts.of[p], column), old_depths[p], old_colours[p]);
        const int low = blocks.positions[r], high = blocks.positions[r + 1];
        store_pair(depth + low, depth + high, kept.depth);
        store_pair(colour + low, colour + high, kept.colour);
    }
}

// Quotients of numerators below 2^16 by divisors up to 320: the high half of numerator x
// floor(2^16 / divisor) (0xFFFF for 1) is the floor or one less; the remainder tells which.
struct WordReciprocals {
    std::uint16_t of[max_interpolation_count + 1];
};
constexpr WordReciprocals make_word_reciprocals() {
    WordReciprocals table{};
    table.of[0] = table.of[1] = 0xFFFF;
    for (int n = 2; n <= max_interpolation_count; ++n) table.of[n] = static_cast<std::uint16_t>(65536 / n);
    return table;
}
constexpr WordReciprocals word_reciprocals = make_word_reciprocals();

// floor(numerator / divisor) of unsigned 16-bit numerators, as words.
[[gnu::always_inline]] inline Lanes128 floor_quotient(Lanes128 numerator, Lanes128 reciprocal, Lanes128 divisor) {
    const Lanes128 estimate = _mm_mulhi_epu16(numerator, reciprocal);
    const Lanes128 remainder = _mm_sub_epi16(numerator, _mm_mullo_epi16(estimate, divisor));
    const Lanes128 short_by_one = _mm_cmpgt_epi16(remainder, _mm_sub_epi16(divisor, _mm_set1_epi16(1)));
    return _mm_sub_epi16(estimate, short_by_one);
}

// Value k of an interpolation over `count` values (k in 16-bit lanes): start + the 16-bit
// accumulator k x step, wrapped as the register wraps, divided by the count and truncated
// towards zero, as bytes in the low half.
[[gnu::always_inline]] inline Lanes128 interpolated(Lanes128 k, Lanes128 step, Lanes128 start, Lanes128 count,
                                                   Lanes128 count_reciprocal) {
    const Lanes128 accumulator = _mm_mullo_epi16(k, step);
    const Lanes128 sign = _mm_srai_epi16(accumulator, 15);
    const Lanes128 magnitude = _mm_sub_epi16(_mm_xor_si128(accumulator, sign), sign);  // 32768 stays 0x8000
    const Lanes128 quotient = floor_quotient(magnitude, count_reciprocal, count);
    const Lanes128 value = _mm_add_epi16(start, _mm_sub_epi16(_mm_xor_si128(quotient, sign), sign));
    const Lanes128 bytes = _mm_and_si128(value, _mm_set1_epi16(0xFF));
    return _mm_packus_epi16(bytes, bytes);
}

// A span of any length, eight pixels at a time, unless its last block would reach past the
// row's end: then the plain fill. The blocks follow one another along the row.
[[gnu::always_inline]] inline void fill_long_span(std::uint8_t* colour_row, std::uint8_t* depth_row,
                                                  const EdgeEntry& entry) {
    const int x_difference = entry.x_short - entry.x_long;
    const int leftwards = x_difference >> 31;
    const int n = ((x_difference ^ leftwards) - leftwards) + 1;
    const int left = leftwards ? entry.x_short : entry.x_long;
    if (left + ((n + lanes - 1) & -lanes) > static_cast<int>(screen_width)) {
        fill_span(colour_row, depth_row, entry);
        return;
    }
    const Lanes128 row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const Lanes128 count = broadcast(n), count_reciprocal = broadcast(word_reciprocals.of[n]);
    const Lanes128 depth_step = broadcast(interpolation_step(entry.depth_long, entry.depth_short));
    const Lanes128 shade_step = broadcast(interpolation_step(entry.shade_long, entry.shade_short));
    const Lanes128 depth_start = broadcast(entry.depth_long), shade_start = broadcast(entry.shade_long);
    // Pixel j of the row from `left` is value j of the span, or value n - 1 - j leftwards.
    const Lanes128 flip_k = broadcast(leftwards);
    Lanes128 k = _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(row, flip_k), flip_k), broadcast(leftwards ? n - 1 : 0));
    const Lanes128 k_step = broadcast(leftwards ? -lanes : lanes);
    for (int j = 0; j < n; j += lanes, k = _mm_add_epi16(k, k_step)) {
        const Lanes128 in_span16 = _mm_cmpgt_epi16(broadcast(n - j), row);
        const Lanes128 in_span = _mm_packs_epi16(in_span16, in_span16);
        const Lanes128 span_depth = interpolated(k, depth_step, depth_start, count, count_reciprocal);
        const Lanes128 span_shade = interpolated(k, shade_step, shade_start, count, count_reciprocal);
        std::uint8_t* const depth_block = depth_row + left + j;
        std::uint8_t* const colour_block = colour_row + left + j;
        const Lanes128 old_depth = _mm_loadl_epi64(reinterpret_cast<const Lanes128*>(depth_block));
        const Lanes128 old_colour = _mm_loadl_epi64(reinterpret_cast<const Lanes128*>(colour_block));
        const TestedBlock kept = depth_test(span_depth, span_shade, in_span, old_depth, old_colour);
        _mm_storel_epi64(reinterpret_cast<Lanes128*>(depth_block), kept.depth);
        _mm_storel_epi64(reinterpret_cast<Lanes128*>(colour_block), kept.colour);
    }
}

// Eight rows of a triangle as the EdgeList would have held them: the long edge's ends and,
// row by row, those of the short edge that lays the row last (the lower one from the
// middle row on).
struct BandLanes {
    Lanes128 x_long, x_short;          // eight words
    Lanes128 depth_long, depth_short;  // eight bytes in the low half
    Lanes128 shade_long, shade_short;
};

Lanes128 load_low(const std::uint8_t* bytes) { return _mm_loadl_epi64(reinterpret_cast<const Lanes128*>(bytes)); }
void store_low(std::uint8_t* bytes, Lanes128 a) { _mm_storel_epi64(reinterpret_cast<Lanes128*>(bytes), a); }
void store_words(std::uint16_t* words, Lanes128 a) { _mm_store_si128(reinterpret_cast<Lanes128*>(words), a); }

// `rows` rows of a band made ready, the first of them screen row `first_y`.
[[gnu::always_inline]] inline void prepare_band(const Renderer& renderer, int first_y, int rows, const BandLanes& band,
                                                ReadyBand& ready) {
    const Lanes128 row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const Lanes128 zero = _mm_setzero_si128();
    const Lanes128 x_difference = _mm_sub_epi16(band.x_short, band.x_long);
    const Lanes128 leftwards = _mm_srai_epi16(x_difference, 15);
    const Lanes128 count =
        _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(x_difference, leftwards), leftwards), _mm_set1_epi16(1));
    const Lanes128 left = _mm_min_epi16(band.x_long, band.x_short);
    const Lanes128 in_band = _mm_cmpgt_epi16(broadcast(rows), row);
    const Lanes128 blocked = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(count, _mm_set1_epi16(lanes)),
                                                          _mm_cmpgt_epi16(left, _mm_set1_epi16(last_block_start))),
                                             in_band);
    const Lanes128 row_start = _mm_add_epi16(broadcast(renderer.row_offsets[first_y]),
                                            _mm_mullo_epi16(row, _mm_set1_epi16(screen_width)));
    const Lanes128 count_base = _mm_add_epi16(
        _mm_mullo_epi16(_mm_sub_epi16(count, _mm_set1_epi16(1)), _mm_set1_epi16(steps_per_count)), _mm_set1_epi16(256));
    const Lanes128 depth_index = _mm_sub_epi16(
        _mm_slli_epi16(_mm_add_epi16(count_base, interpolation_steps(_mm_unpacklo_epi8(band.depth_long, zero),
                                                                     _mm_unpacklo_epi8(band.depth_short, zero))),
                       1),
        leftwards);
    const Lanes128 shade_index = _mm_sub_epi16(
        _mm_slli_epi16(_mm_add_epi16(count_base, interpolation_steps(_mm_unpacklo_epi8(band.shade_long, zero),
                                                                     _mm_unpacklo_epi8(band.shade_short, zero))),
                       1),
        leftwards);
    store_words(ready.positions,
                select(blocked, _mm_add_epi16(row_start, left), _mm_set1_epi16(static_cast<std::int16_t>(spare_block))));
    store_words(ready.depth_indices, _mm_and_si128(blocked, depth_index));
    store_words(ready.shade_indices, _mm_and_si128(blocked, shade_index));
    store_words(ready.xs_long, band.x_long);
    store_words(ready.xs_short, band.x_short);
    store_low(ready.counts, _mm_packus_epi16(_mm_and_si128(blocked, count), zero));
    store_low(ready.depths_long, band.depth_long);
    store_low(ready.depths_short, band.depth_short);
    store_low(ready.shades_long, band.shade_long);
    store_low(ready.shades_short, band.shade_short);
    ready.first_y = static_cast<std::uint16_t>(first_y);
    const Lanes128 unblocked = _mm_andnot_si128(blocked, in_band);
    ready.long_rows = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(unblocked, zero)));  // a bit a lane
}

// The band's blocks, then its long spans: their rows are their own.
[[gnu::always_inline]] inline void fill_ready_band(const Renderer& renderer, FrameBuffers& buffers,
                                                   const ReadyBand& band) {
    std::uint8_t* const colour = buffers.colour_buffer.data();
    std::uint8_t* const depth = buffers.depth_buffer.data();
    fill_blocks(colour, depth, band, row_pairs(load_low(band.counts)), row_pairs(load_low(band.depths_long)),
                row_pairs(load_low(band.shades_long)));
    for (unsigned rest = band.long_rows; rest != 0; rest &= rest - 1) {
        const int r = __builtin_ctz(rest);
        const EdgeEntry entry{band.xs_long[r],     band.xs_short[r],     band.depths_long[r],
                              band.depths_short[r], band.shades_long[r], band.shades_short[r]};
        const int row_first = renderer.row_offsets[band.first_y + r];
        fill_long_span(colour + row_first, depth + row_first, entry);
    }
}

// Bands made ready as the triangles come, and filled in the same order a batch at a time.
// Drawn triangle by triangle, the filling of a band waits for the long chain of its edges'
// arithmetic (and the next triangle's edges for the filling), as a band's work is more than
// the processor looks ahead; from a batch, the bands' fills (and the triangles' edges) are
// independent of each other and overlap. What a pixel ends as is the same: the fills keep
// the triangles' order, and the edges read nothing the fills write.
class BandQueue {
public:
    static constexpr int capacity = 32;
    // Fills `count` bands in order: fill_bands as one build compiled it (lanes_builds below).
    using FillBands = void (*)(const Renderer& renderer, FrameBuffers& buffers, const ReadyBand* bands, int count);

    BandQueue(const Renderer& renderer, FrameBuffers& buffers, FillBands fill)
        : renderer_(renderer), buffers_(buffers), fill_(fill) {}
    BandQueue(const BandQueue&) = delete;
    BandQueue& operator=(const BandQueue&) = delete;

    [[gnu::always_inline]] void add(int first_y, int rows, const BandLanes& band) {
        if (count_ == capacity) flush();
        prepare_band(renderer_, first_y, rows, band, bands_[count_++]);
    }
    void flush() {
        fill_(renderer_, buffers_, bands_, count_);
        count_ = 0;
    }

private:
    const Renderer& renderer_;
    FrameBuffers& buffers_;
    FillBands fill_;
    int count_ = 0;
    // Zeroed once a queue (4 KB, once a mesh): a band's fill reads only what prepare_band
    // wrote, but GCC cannot see that through the fill's pointer and warns that the queue
    // may be read uninitialized.
    ReadyBand bands_[capacity] = {};
};

[[gnu::always_inline]] inline void fill_bands(const Renderer& renderer, FrameBuffers& buffers, const ReadyBand* bands,
                                              int count) {
    for (int b = 0; b < count; ++b) fill_ready_band(renderer, buffers, bands[b]);
}

// The short edges' lanes of a band: the upper edge's above the middle row, the lower's from
// it on (`from_middle` set in those lanes).
BandLanes join(const EdgeLanes& long_edge, const EdgeLanes& upper, const EdgeLanes& lower, Lanes128 from_middle) {
    const Lanes128 from_middle_bytes = _mm_packs_epi16(from_middle, from_middle);
    return {long_edge.x,
            select(from_middle, lower.x, upper.x),
            long_edge.depth,
            select(from_middle_bytes, lower.depth, upper.depth),
            long_edge.shade,
            select(from_middle_bytes, lower.shade, upper.shade)};
}

class TallEdge {
public:
    TallEdge(const FaceCorner& upper, const FaceCorner& lower) {
        const int x_difference = lower.x - upper.x;
        const int x_sign = x_difference >> 31;
        const int adx = (x_difference ^ x_sign) - x_sign;
        const int dy = lower.y - upper.y;
        // An edge on one row ends on its lower x: the numerator 2 x adx over 1 gives at
        // least adx, and the bound makes it adx.
        const int start = edge_start(adx, dy);
        const int x_divisor = dy | (dy == 0);
        adx_ = broadcast(adx);
        x_sign_ = broadcast(x_sign);
        x_upper_ = broadcast(upper.x);
        start_ = broadcast(start);
        x_divisor_ = broadcast(x_divisor);
        x_reciprocal_ = broadcast(word_reciprocals.of[x_divisor]);
        count_ = broadcast(dy + 1);
        count_reciprocal_ = broadcast(word_reciprocals.of[dy + 1]);
        depth_step_ = broadcast(interpolation_step(upper.depth, lower.depth));
        shade_step_ = broadcast(interpolation_step(upper.shade, lower.shade));
        depth_upper_ = broadcast(upper.depth);
        shade_upper_ = broadcast(upper.shade);
    }

    // Rows k (lanes of words) along the edge, from its upper corner; lanes outside 0 .. dy
    // hold nothing of use.
    [[gnu::always_inline]] EdgeLanes lanes(Lanes128 k) const {
        const Lanes128 numerator = _mm_add_epi16(start_, _mm_mullo_epi16(k, adx_));
        const Lanes128 along = _mm_min_epi16(floor_quotient(numerator, x_reciprocal_, x_divisor_), adx_);
        const Lanes128 x = _mm_add_epi16(x_upper_, _mm_sub_epi16(_mm_xor_si128(along, x_sign_), x_sign_));
        return {x, interpolated(k, depth_step_, depth_upper_, count_, count_reciprocal_),
                interpolated(k, shade_step_, shade_upper_, count_, count_reciprocal_)};
    }

private:
    Lanes128 adx_, x_sign_, x_upper_, start_;
    Lanes128 x_divisor_, x_reciprocal_, count_, count_reciprocal_;
    Lanes128 depth_step_, shade_step_, depth_upper_, shade_upper_;
};

// A triangle of nine to sixteen rows (most of the taller ones, and most of the run's
// heaviest frames') takes two bands with edges worked out as a small triangle's are: an
// edge's depths and shades for all its rows from one table entry each, its x by the
// quotients of the tall edges, with no per-triangle constants beyond a few broadcasts; one
// of seventeen to twenty-four rows likewise takes three.
constexpr int banded_differences = 512;  // end value differences run from -255 to 255

// Entry 1 + (n - 1) x 512 + difference + 256 holds the offsets k x step / n, truncated, of
// k = 0 .. 23 (zero from n on) for n up to 24, where the 16-bit accumulator never wraps
// (k x |step| stays below 23 x 256), the step being the end values' difference moved one
// from zero. An edge whose upper corner lies on row `first` of the bands reads its entry
// from `first` bytes before it: the entry before (entry 0 is spare) fills the lanes above
// the edge, which hold nothing of use.
constexpr int banded_rows = 3 * lanes;  // the most rows a banded triangle has

struct BandedOffsetTable {
    std::uint8_t entries[1 + banded_rows * banded_differences][banded_rows];
};

constexpr int banded_offsets_index(int n, int difference) { return 1 + (n - 1) * banded_differences + difference + 256; }

// Zero from n on: the table starts as zeros (a constant's {}, or a static's storage).
constexpr void fill_banded_offset_table(BandedOffsetTable& table) {
    for (int n = 1; n <= banded_rows; ++n)
        for (int difference = -255; difference <= 255; ++difference) {
            const int step = difference + sign_or_one(difference);
            for (int k = 0; k < n; ++k)
                table.entries[banded_offsets_index(n, difference)][k] = static_cast<std::uint8_t>(k * step / n);
        }
}

#if defined(__wasm__)
alignas(64) BandedOffsetTable banded_offset_table;
// Before anything draws: the module's start-up runs this, as it runs every static initializer.
// The banded table is filled where it lies (209 KB would not go through the stack).
[[maybe_unused]] const bool tables_made =
    (offset_table = make_offset_table(), fill_banded_offset_table(banded_offset_table), true);
#else
constexpr BandedOffsetTable make_banded_offset_table() {
    BandedOffsetTable table{};
    fill_banded_offset_table(table);
    return table;
}
alignas(64) constexpr BandedOffsetTable banded_offset_table = make_banded_offset_table();
#endif

// The eight offsets of band b of an edge's entry, in the low half.
[[gnu::always_inline]] inline Lanes128 load_band_offsets(const std::uint8_t* entry, int b) {
    return _mm_loadl_epi64(reinterpret_cast<const Lanes128*>(entry + b * lanes));
}

// What an edge over more than one band takes once: its x's constants broadcast (the tall
// edges' closed form), its rows' numbers from the upper corner, on row `first`, and its depth's
// and shade's entries in the banded offsets table.
struct BandedEdge {
    Lanes128 adx, start, reciprocal, divisor, sign, x_upper, k;
    const std::uint8_t* depth_entry;
    const std::uint8_t* shade_entry;

    [[gnu::always_inline]] BandedEdge(const FaceCorner& upper, const FaceCorner& lower, int first) {
        const int x_difference = lower.x - upper.x;
        const int x_sign = x_difference >> 31;
        const int adx_value = (x_difference ^ x_sign) - x_sign;
        const int dy = lower.y - upper.y;
        const int x_divisor = dy | (dy == 0);  // an edge on one row: 2 x adx over 1, bound to adx
        adx = broadcast(adx_value);
        start = broadcast(edge_start(adx_value, dy));
        reciprocal = broadcast(word_reciprocals.of[x_divisor]);
        divisor = broadcast(x_divisor);
        sign = broadcast(x_sign);
        x_upper = broadcast(upper.x);
        k = _mm_sub_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), broadcast(first));
        depth_entry = &banded_offset_table.entries[banded_offsets_index(dy + 1, lower.depth - upper.depth)][0] - first;
        shade_entry = &banded_offset_table.entries[banded_offsets_index(dy + 1, lower.shade - upper.shade)][0] - first;
    }
    // The x of the rows `rows` (numbers from the upper corner).
    [[gnu::always_inline]] Lanes128 x_of(Lanes128 rows) const {
        const Lanes128 numerator = _mm_add_epi16(start, _mm_mullo_epi16(rows, adx));
        const Lanes128 along = _mm_min_epi16(floor_quotient(numerator, reciprocal, divisor), adx);
        return _mm_add_epi16(x_upper, _mm_sub_epi16(_mm_xor_si128(along, sign), sign));
    }
};

// One edge over the rows of `bands` bands, lane r of band b being row 8b + r, the edge's
// upper corner on row `first`: band b's offsets are the entry's bytes 8b to 8b + 7.
template <int bands>
struct BandedEdgeLanes {
    EdgeLanes band[bands];
};

template <int bands>
[[gnu::always_inline]] inline BandedEdgeLanes<bands> banded_edge(const FaceCorner& upper, const FaceCorner& lower,
                                                                 int first) {
    const BandedEdge edge(upper, lower, first);
    const Lanes128 depth_start = _mm_set1_epi8(static_cast<char>(upper.depth));
    const Lanes128 shade_start = _mm_set1_epi8(static_cast<char>(upper.shade));
    BandedEdgeLanes<bands> lanes_of;
    [&]<int... b>(std::integer_sequence<int, b...>) __attribute__((always_inline)) {
        ((lanes_of.band[b] = {edge.x_of(_mm_add_epi16(edge.k, _mm_set1_epi16(b * lanes))),
                              _mm_add_epi8(load_band_offsets(edge.depth_entry, b), depth_start),
                              _mm_add_epi8(load_band_offsets(edge.shade_entry, b), shade_start)}),
         ...);
    }(std::make_integer_sequence<int, bands>{});
    return lanes_of;
}

// Nine to sixteen rows in two bands, seventeen to twenty-four in three: every band but the
// last has eight rows.
template <int bands>
[[gnu::always_inline]] inline void queue_banded_triangle(BandQueue& queue, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    const int middle_row = middle.y - top.y;
    const BandedEdgeLanes<bands> long_edge = banded_edge<bands>(top, bottom, 0);
    const BandedEdgeLanes<bands> upper_edge = banded_edge<bands>(top, middle, 0);
    const BandedEdgeLanes<bands> lower_edge = banded_edge<bands>(middle, bottom, middle_row);
    const Lanes128 row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const Lanes128 middle_less_one = broadcast(middle_row - 1);
    [&]<int... b>(std::integer_sequence<int, b...>) __attribute__((always_inline)) {
        (queue.add(top.y + b * lanes, b + 1 < bands ? lanes : bottom.y - top.y + 1 - b * lanes,
                   join(long_edge.band[b], upper_edge.band[b], lower_edge.band[b],
                        _mm_cmpgt_epi16(_mm_add_epi16(row, _mm_set1_epi16(b * lanes)), middle_less_one))),
         ...);
    }(std::make_integer_sequence<int, bands>{});
}

[[gnu::always_inline]] inline void queue_small_triangle(BandQueue& queue, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    const int middle_row = middle.y - top.y;
    const Lanes128 row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const Lanes128 from_middle = _mm_cmpgt_epi16(row, broadcast(middle_row - 1));
    queue.add(top.y, bottom.y - top.y + 1,
              join(edge_lanes(top, bottom, 0), edge_lanes(top, middle, 0), edge_lanes(middle, bottom, middle_row),
                   from_middle));
}

// Bands of eight rows from the top. Both short edges are taken for every band, the lower
// one's lanes from the middle row on: cheaper than a jump on where the band lies. Nine to
// twenty-four rows go to queue_banded_triangle.
[[gnu::always_inline]] inline void queue_tall_triangle(BandQueue& queue, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    const int rows = bottom.y - top.y + 1;
    if (rows > lanes && rows <= 2 * lanes) {
        queue_banded_triangle<2>(queue, corners);
        return;
    }
    if (rows > 2 * lanes && rows <= banded_rows) {
        queue_banded_triangle<3>(queue, corners);
        return;
    }
    const int middle_row = middle.y - top.y;
    const TallEdge long_edge(top, bottom);
    const TallEdge upper_edge(top, middle);
    const TallEdge lower_edge(middle, bottom);
    const Lanes128 middle_lanes = broadcast(middle_row);
    for (int first = 0; first < rows; first += lanes) {
        const Lanes128 k = _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), broadcast(first));
        const EdgeLanes long_lanes = long_edge.lanes(k);
        const int band_rows = rows - first < lanes ? rows - first : lanes;
        const Lanes128 from_middle = _mm_cmpgt_epi16(k, _mm_sub_epi16(middle_lanes, _mm_set1_epi16(1)));
        queue.add(top.y + first, band_rows,
                  join(long_lanes, upper_edge.lanes(k), lower_edge.lanes(_mm_sub_epi16(k, middle_lanes)), from_middle));
    }
}

// A mesh's faces, as draw_faces takes them, with the bands filled by `fill`.
[[gnu::always_inline]] inline void draw_mesh(Renderer& renderer, FrameBuffers& buffers, BandQueue::FillBands fill) {
    BandQueue queue(renderer, buffers, fill);
    for_each_face_on_screen(renderer, [&queue](const Triangle& corners) __attribute__((always_inline)) {
        if (corners[2].y - corners[0].y < small_triangle_rows)
            queue_small_triangle(queue, corners);
        else
            queue_tall_triangle(queue, corners);
    });
    queue.flush();
}

// The builds of the mesh's loop and the bands' fill: the same code compiled for SSE2 (or the
// page's WebAssembly SIMD), and on x86-64 for AVX2 as well, whose three-operand forms of the
// same instructions need no copies of registers (the heaviest frames about 15 % faster).
// The intrinsics are SSE2's in both, so both compute the same values.
void fill_bands_baseline(const Renderer& renderer, FrameBuffers& buffers, const ReadyBand* bands, int count) {
    fill_bands(renderer, buffers, bands, count);
}
void draw_faces_baseline(Renderer& renderer, FrameBuffers& buffers) { draw_mesh(renderer, buffers, fill_bands_baseline); }

#if defined(__x86_64__)
[[gnu::target("avx2")]] void fill_bands_avx2(const Renderer& renderer, FrameBuffers& buffers, const ReadyBand* bands,
                                              int count) {
    fill_bands(renderer, buffers, bands, count);
}
[[gnu::target("avx2")]] void draw_faces_avx2(Renderer& renderer, FrameBuffers& buffers) {
    draw_mesh(renderer, buffers, fill_bands_avx2);
}

// AVX2 runs where CPUID says the processor has it (leaf 7, EBX bit 5) and the system saves
// the 256-bit registers on a switch (leaf 1: AVX and OSXSAVE; XCR0's SSE and AVX state).
bool processor_runs_avx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    asm("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0), "c"(0));
    if (a < 7) return false;
    asm("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
    constexpr unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & (osxsave | avx)) != (osxsave | avx)) return false;
    unsigned xcr0 = 0, xcr0_high = 0;
    asm("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 6) != 6) return false;
    asm("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
    return (b & (1u << 5)) != 0;
}

// Found as the program starts; false until then, which draws by SSE2.
const bool avx2_runs = processor_runs_avx2();
#endif

}  // namespace

std::array<LanesBuild, lanes_build_count> lanes_builds() {
#if defined(__x86_64__)
    return {{{"SSE2", true, draw_faces_baseline}, {"AVX2", processor_runs_avx2(), draw_faces_avx2}}};
#else
    return {{{"WebAssembly SIMD", true, draw_faces_baseline}}};
#endif
}

void draw_small_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    BandQueue queue(renderer, buffers, fill_bands_baseline);
    queue_small_triangle(queue, corners);
    queue.flush();
}

void draw_tall_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    BandQueue queue(renderer, buffers, fill_bands_baseline);
    queue_tall_triangle(queue, corners);
    queue.flush();
}

void draw_faces(Renderer& renderer, FrameBuffers& buffers) {
#if defined(__x86_64__)
    if (avx2_runs) {
        draw_faces_avx2(renderer, buffers);
        return;
    }
#endif
    draw_faces_baseline(renderer, buffers);
}

}  // namespace gloamwick

#endif
