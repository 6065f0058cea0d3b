// Small triangles with SSE2. Most of a 3D frame's triangles are at most eight rows high
// and most of their spans a few pixels wide, so the cost of the plain path is per
// triangle and per row: three edge loops and a row loop whose exits, a span-length
// dispatch and a depth test per pixel no processor predicts. Here the three edges of a
// triangle of up to eight rows are worked out for all eight rows at once, one lane a row,
// and a span of up to eight pixels is one eight-byte block of each buffer: its values
// from a table, the depth test and the store for all its pixels together. The values are
// exactly the plain path's (the tests compare the two on every shape).
#include "render3d/render3d.h"

#if defined(GLOAMWICK_SMALL_TRIANGLES)
#include <emmintrin.h>

#include <cstdint>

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

alignas(64) constexpr OffsetTable offset_table = make_offset_table();

// The eight bytes at the table's entry `index` (a count of words), in the low half.
__m128i load_offsets(int index) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&offset_table.entries[index]));
}

// An edge's x steps are floor(numerator / dy) for numerators up to 160 + 7 x 319 = 2393.
// The quotient is taken in 16-bit lanes as the high half of 2 x numerator times
// floor(2^15 / dy) + 1: the multiplier's excess over 2^15 / dy, times the numerator, stays
// below 2^15 / 7 / 2^15, under 1 / dy, so the floor is exact. An edge on one row (dy 0)
// ends on its lower x: its numerator is made 2 x adx, which the multiplier 2^15 keeps, so
// the bound adx is what stands.
constexpr std::uint16_t halved_reciprocals[lanes] = {32768, 32769, 16385, 10923, 8193, 6554, 5462, 4682};

// One edge over the triangle's eight rows: lane r is the triangle's row r, and the edge's
// upper corner lies on row `first`. Lanes above the edge or below its lower corner hold
// nothing of use; the caller takes only the edge's own rows.
struct EdgeLanes {
    __m128i x;      // eight words
    __m128i depth;  // eight bytes in the low half
    __m128i shade;  // eight bytes in the low half
};

[[gnu::always_inline]] inline EdgeLanes edge_lanes(const FaceCorner& upper, const FaceCorner& lower, int first) {
    const __m128i row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const int x_difference = lower.x - upper.x;
    const int x_sign = x_difference >> 31;  // 0 rightwards, -1 leftwards
    const int adx = (x_difference ^ x_sign) - x_sign;
    const int dy = lower.y - upper.y;
    const int steep_start = dy >> 1;
    const int flat_start = adx - (adx >> 1) - 1;
    const int start = dy == 0 ? 2 * adx : dy >= adx ? steep_start : flat_start;

    const __m128i k = _mm_sub_epi16(row, _mm_set1_epi16(static_cast<std::int16_t>(first)));
    const __m128i adx_lanes = _mm_set1_epi16(static_cast<std::int16_t>(adx));
    const __m128i numerator =
        _mm_add_epi16(_mm_set1_epi16(static_cast<std::int16_t>(start)), _mm_mullo_epi16(k, adx_lanes));
    const __m128i quotient = _mm_mulhi_epu16(_mm_add_epi16(numerator, numerator),
                                             _mm_set1_epi16(static_cast<std::int16_t>(halved_reciprocals[dy])));
    const __m128i along = _mm_min_epi16(quotient, adx_lanes);
    const __m128i sign = _mm_set1_epi16(static_cast<std::int16_t>(x_sign));
    const __m128i x = _mm_add_epi16(_mm_set1_epi16(static_cast<std::int16_t>(upper.x)),
                                    _mm_sub_epi16(_mm_xor_si128(along, sign), sign));

    // Rows from `first` on take the offsets of k = 0, 1, ...: the bytes moved up by `first`.
    const __m128i shift = _mm_cvtsi32_si128(8 * first);
    const __m128i depth = _mm_add_epi8(
        _mm_sll_epi64(load_offsets(offsets_index(dy + 1, interpolation_step(upper.depth, lower.depth))), shift),
        _mm_set1_epi8(static_cast<char>(upper.depth)));
    const __m128i shade = _mm_add_epi8(
        _mm_sll_epi64(load_offsets(offsets_index(dy + 1, interpolation_step(upper.shade, lower.shade))), shift),
        _mm_set1_epi8(static_cast<char>(upper.shade)));
    return {x, depth, shade};
}

__m128i select(__m128i mask, __m128i when_set, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, when_set), _mm_andnot_si128(mask, otherwise));
}

// interpolation_step in 16-bit lanes: the difference moved one further from zero.
__m128i interpolation_steps(__m128i from, __m128i to) {
    const __m128i difference = _mm_sub_epi16(to, from);
    return _mm_add_epi16(difference, _mm_or_si128(_mm_srai_epi16(difference, 15), _mm_set1_epi16(1)));
}

inline std::uint64_t repeated(std::uint8_t byte) { return byte * std::uint64_t{0x0101010101010101}; }


// The spans of up to eight rows of a triangle, each as one block of eight bytes in each
// buffer. A block starts at its span's leftmost pixel, or at pixel 312 of the row when the
// span lies further right, so that it never reaches into the next row; `shifts` says how
// many bits further the span starts. A span longer than eight pixels (count above eight)
// is left to fill_span.
struct BlockRows {
    alignas(16) std::uint16_t counts[lanes];
    alignas(16) std::uint16_t positions[lanes];
    alignas(16) std::uint16_t depth_indices[lanes];  // the offsets' entries in the table
    alignas(16) std::uint16_t shade_indices[lanes];
    alignas(16) std::uint16_t shifts[lanes];
    alignas(16) std::uint8_t depth_starts[2 * lanes];
    alignas(16) std::uint8_t shade_starts[2 * lanes];
};

constexpr int last_block_start = screen_width - lanes;

// The rows' blocks are all read before any is written: no two rows' blocks overlap, and
// the processor need not wait for one row's stores before it reads the next row.
// A pixel changes only where it is in the span and strictly nearer; the other bytes of a
// block are stored back as they were.
template <typename LongSpan>
[[gnu::always_inline]] inline void fill_blocks(std::uint8_t* colour, std::uint8_t* depth, int rows, const BlockRows& blocks,
                                               LongSpan&& long_span) {
    __m128i old_depths[lanes], old_colours[lanes];
    for (int r = 0; r < rows; ++r) {
        old_depths[r] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(depth + blocks.positions[r]));
        old_colours[r] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour + blocks.positions[r]));
    }
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));  // unsigned order as signed
    for (int r = 0; r < rows; ++r) {
        const int n = blocks.counts[r];
        if (n > lanes) {
            long_span(r);
            continue;
        }
        const __m128i shift = _mm_cvtsi32_si128(blocks.shifts[r]);
        const __m128i span_depth = _mm_sll_epi64(
            _mm_add_epi8(load_offsets(blocks.depth_indices[r]),
                         _mm_cvtsi64_si128(static_cast<long long>(repeated(blocks.depth_starts[r])))),
            shift);
        const __m128i span_shade = _mm_sll_epi64(
            _mm_add_epi8(load_offsets(blocks.shade_indices[r]),
                         _mm_cvtsi64_si128(static_cast<long long>(repeated(blocks.shade_starts[r])))),
            shift);
        const __m128i in_span =
            _mm_sll_epi64(_mm_cvtsi64_si128(static_cast<long long>(~std::uint64_t{0} >> (64 - 8 * n))), shift);
        const __m128i nearer = _mm_and_si128(
            _mm_cmpgt_epi8(_mm_xor_si128(span_depth, flip), _mm_xor_si128(old_depths[r], flip)), in_span);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(depth + blocks.positions[r]),
                         select(nearer, span_depth, old_depths[r]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(colour + blocks.positions[r]),
                         select(nearer, span_shade, old_colours[r]));
    }
}


// Eight rows of a triangle as the EdgeList would have held them: the long edge's ends and,
// row by row, those of the short edge that lays the row last (the lower one from the
// middle row on).
struct BandLanes {
    __m128i x_long, x_short;          // eight words
    __m128i depth_long, depth_short;  // eight bytes in the low half
    __m128i shade_long, shade_short;
};

// The spans of `rows` rows of a band, the first of them screen row `first_y`.
[[gnu::always_inline]] inline void fill_band(Renderer& renderer, FrameBuffers& buffers, int first_y, int rows,
                                             const BandLanes& band) {
    const __m128i row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i zero = _mm_setzero_si128();
    const __m128i x_difference = _mm_sub_epi16(band.x_short, band.x_long);
    const __m128i leftwards = _mm_srai_epi16(x_difference, 15);
    const __m128i count =
        _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(x_difference, leftwards), leftwards), _mm_set1_epi16(1));
    const __m128i left = _mm_min_epi16(band.x_long, band.x_short);
    const __m128i block_start = _mm_min_epi16(left, _mm_set1_epi16(last_block_start));
    const __m128i row_start = _mm_add_epi16(_mm_set1_epi16(static_cast<std::int16_t>(renderer.row_offsets[first_y])),
                                            _mm_mullo_epi16(row, _mm_set1_epi16(screen_width)));
    const __m128i count_base = _mm_add_epi16(
        _mm_mullo_epi16(_mm_sub_epi16(count, _mm_set1_epi16(1)), _mm_set1_epi16(steps_per_count)), _mm_set1_epi16(256));
    const __m128i depth_index = _mm_sub_epi16(
        _mm_slli_epi16(_mm_add_epi16(count_base, interpolation_steps(_mm_unpacklo_epi8(band.depth_long, zero),
                                                                     _mm_unpacklo_epi8(band.depth_short, zero))),
                       1),
        leftwards);
    const __m128i shade_index = _mm_sub_epi16(
        _mm_slli_epi16(_mm_add_epi16(count_base, interpolation_steps(_mm_unpacklo_epi8(band.shade_long, zero),
                                                                     _mm_unpacklo_epi8(band.shade_short, zero))),
                       1),
        leftwards);

    BlockRows blocks;
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.counts), count);
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.positions), _mm_add_epi16(row_start, block_start));
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.depth_indices), depth_index);
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.shade_indices), shade_index);
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.shifts), _mm_slli_epi16(_mm_sub_epi16(left, block_start), 3));
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.depth_starts), band.depth_long);
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks.shade_starts), band.shade_long);

    std::uint8_t* const colour = buffers.colour_buffer.data();
    std::uint8_t* const depth = buffers.depth_buffer.data();
    fill_blocks(colour, depth, rows, blocks, [&](int r) {
        alignas(16) std::uint16_t xs_long[lanes], xs_short[lanes];
        alignas(16) std::uint8_t depths_short[2 * lanes], shades_short[2 * lanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs_long), band.x_long);
        _mm_store_si128(reinterpret_cast<__m128i*>(xs_short), band.x_short);
        _mm_store_si128(reinterpret_cast<__m128i*>(depths_short), band.depth_short);
        _mm_store_si128(reinterpret_cast<__m128i*>(shades_short), band.shade_short);
        const EdgeEntry entry{xs_long[r],      xs_short[r],            blocks.depth_starts[r],
                              depths_short[r], blocks.shade_starts[r], shades_short[r]};
        const int row_first = renderer.row_offsets[first_y + r];
        fill_span(colour + row_first, depth + row_first, entry);
    });
}

// The short edges' lanes of a band: the upper edge's above the middle row, the lower's from
// it on (`from_middle` set in those lanes).
BandLanes join(const EdgeLanes& long_edge, const EdgeLanes& upper, const EdgeLanes& lower, __m128i from_middle) {
    const __m128i from_middle_bytes = _mm_packs_epi16(from_middle, from_middle);
    return {long_edge.x,
            select(from_middle, lower.x, upper.x),
            long_edge.depth,
            select(from_middle_bytes, lower.depth, upper.depth),
            long_edge.shade,
            select(from_middle_bytes, lower.shade, upper.shade)};
}

// An edge of any height, for the lanes of eight of its rows at a time. The quotients are
// taken in single-precision lanes as (numerator + 1/2) x (1 / divisor), truncated: the
// numerators are below 2^16 and the divisors at most 200, so the product's rounding error,
// under 2^-22 of a value of at most 2^16 / divisor, stays below the 1/2 / divisor that
// separates (numerator + 1/2) / divisor from the next whole number on either side, and the
// truncation is the floor. x takes floor((start + k x adx) / dy), bounded by adx, as
// lay_edge does; depth and shade take the 16-bit accumulator k x step, wrapped as the
// register wraps, divided by dy + 1 and truncated towards zero.
constexpr int max_edge_rows = screen_height;

struct FloatReciprocals {
    float of[max_edge_rows + 1];
};
constexpr FloatReciprocals make_float_reciprocals() {
    FloatReciprocals table{};
    table.of[0] = 1.0f;  // an edge on one row: see TallEdge
    for (int n = 1; n <= max_edge_rows; ++n) table.of[n] = 1.0f / static_cast<float>(n);
    return table;
}
constexpr FloatReciprocals float_reciprocals = make_float_reciprocals();

class TallEdge {
public:
    TallEdge(const FaceCorner& upper, const FaceCorner& lower) {
        const int x_difference = lower.x - upper.x;
        const int x_sign = x_difference >> 31;
        const int adx = (x_difference ^ x_sign) - x_sign;
        const int dy = lower.y - upper.y;
        // An edge on one row ends on its lower x: the numerator 2 x adx over 1 gives at
        // least adx, and the bound makes it adx.
        const int start = dy == 0 ? 2 * adx : dy >= adx ? dy >> 1 : adx - (adx >> 1) - 1;
        adx_ = _mm_set1_epi16(static_cast<std::int16_t>(adx));
        x_sign_ = _mm_set1_epi16(static_cast<std::int16_t>(x_sign));
        x_upper_ = _mm_set1_epi16(static_cast<std::int16_t>(upper.x));
        start_ = _mm_set1_epi16(static_cast<std::int16_t>(start));
        x_reciprocal_ = _mm_set1_ps(float_reciprocals.of[dy]);
        count_reciprocal_ = _mm_set1_ps(float_reciprocals.of[dy + 1]);
        depth_step_ = _mm_set1_epi16(interpolation_step(upper.depth, lower.depth));
        shade_step_ = _mm_set1_epi16(interpolation_step(upper.shade, lower.shade));
        depth_upper_ = _mm_set1_epi16(upper.depth);
        shade_upper_ = _mm_set1_epi16(upper.shade);
    }

    // Rows k (lanes of words) along the edge, from its upper corner; lanes outside 0 .. dy
    // hold nothing of use.
    [[gnu::always_inline]] EdgeLanes lanes(__m128i k) const {
        const __m128i numerator = _mm_add_epi16(start_, _mm_mullo_epi16(k, adx_));
        const __m128i along = _mm_min_epi16(floor_quotient(numerator, x_reciprocal_), adx_);
        const __m128i x = _mm_add_epi16(x_upper_, _mm_sub_epi16(_mm_xor_si128(along, x_sign_), x_sign_));
        return {x, interpolated(k, depth_step_, depth_upper_), interpolated(k, shade_step_, shade_upper_)};
    }

private:
    // floor(numerator / divisor) of unsigned 16-bit numerators, as words.
    [[gnu::always_inline]] static __m128i floor_quotient(__m128i numerator, __m128 reciprocal) {
        const __m128i zero = _mm_setzero_si128();
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128i low = _mm_cvttps_epi32(
            _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(numerator, zero)), half), reciprocal));
        const __m128i high = _mm_cvttps_epi32(
            _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(numerator, zero)), half), reciprocal));
        return _mm_packs_epi32(low, high);
    }

    // start + (k x step, wrapped to 16 bits) / (dy + 1), truncated towards zero, as bytes.
    [[gnu::always_inline]] __m128i interpolated(__m128i k, __m128i step, __m128i start) const {
        const __m128i accumulator = _mm_mullo_epi16(k, step);
        const __m128i sign = _mm_srai_epi16(accumulator, 15);
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(accumulator, sign), sign);  // 32768 stays 0x8000
        const __m128i quotient = floor_quotient(magnitude, count_reciprocal_);
        const __m128i value = _mm_add_epi16(start, _mm_sub_epi16(_mm_xor_si128(quotient, sign), sign));
        const __m128i bytes = _mm_and_si128(value, _mm_set1_epi16(0xFF));
        return _mm_packus_epi16(bytes, bytes);
    }

    __m128i adx_, x_sign_, x_upper_, start_;
    __m128 x_reciprocal_, count_reciprocal_;
    __m128i depth_step_, shade_step_, depth_upper_, shade_upper_;
};

}  // namespace

void draw_small_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    const int middle_row = middle.y - top.y;
    const __m128i row = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i from_middle = _mm_cmpgt_epi16(row, _mm_set1_epi16(static_cast<std::int16_t>(middle_row - 1)));
    fill_band(renderer, buffers, top.y, bottom.y - top.y + 1,
              join(edge_lanes(top, bottom, 0), edge_lanes(top, middle, 0), edge_lanes(middle, bottom, middle_row),
                   from_middle));
}

// Bands of eight rows from the top; a band wholly above or below the middle row needs only
// one short edge.
void draw_tall_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    const int rows = bottom.y - top.y + 1;
    const int middle_row = middle.y - top.y;
    const TallEdge long_edge(top, bottom);
    const TallEdge upper_edge(top, middle);
    const TallEdge lower_edge(middle, bottom);
    const __m128i middle_lanes = _mm_set1_epi16(static_cast<std::int16_t>(middle_row));
    for (int first = 0; first < rows; first += lanes) {
        const __m128i k = _mm_add_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<std::int16_t>(first)));
        const EdgeLanes long_lanes = long_edge.lanes(k);
        const int band_rows = rows - first < lanes ? rows - first : lanes;
        if (first + lanes <= middle_row) {
            const EdgeLanes upper = upper_edge.lanes(k);
            fill_band(renderer, buffers, top.y + first, band_rows,
                      {long_lanes.x, upper.x, long_lanes.depth, upper.depth, long_lanes.shade, upper.shade});
        } else if (first >= middle_row) {
            const EdgeLanes lower = lower_edge.lanes(_mm_sub_epi16(k, middle_lanes));
            fill_band(renderer, buffers, top.y + first, band_rows,
                      {long_lanes.x, lower.x, long_lanes.depth, lower.depth, long_lanes.shade, lower.shade});
        } else {
            const __m128i from_middle = _mm_cmpgt_epi16(k, _mm_sub_epi16(middle_lanes, _mm_set1_epi16(1)));
            fill_band(renderer, buffers, top.y + first, band_rows,
                      join(long_lanes, upper_edge.lanes(k), lower_edge.lanes(_mm_sub_epi16(k, middle_lanes)),
                           from_middle));
        }
    }
}

}  // namespace gloamwick

#endif
