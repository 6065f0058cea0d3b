// Triangles without 128-bit lanes (the 386 build, any processor without them): one pass
// down the rows, the long edge and the short edge of each row stepped together and its span filled
// at once, every x, depth and shade a fixed-point accumulator moved on by one addition
// (render3d/steps.h), so that no row and no pixel multiplies or divides. The EdgeList is
// not written. Where an accumulator of the rule would wrap (edges and spans of more than
// 128 values with steep depths, which the scenes never draw) the exact division takes
// over. The values are exactly the plain routines' (the tests compare every shape).
#include <cstddef>

#include "render3d/render3d.h"
#include "render3d/steps.h"

namespace gloamwick {
namespace {

// One edge from its upper to its lower corner, a row at a time: x as walk_edge leaves it
// on every row but the last (lay_edge's closed form: the offset over dy from the upper x),
// depth and shade as interpolate_edge. dy is at least 1.
// An edge's x: the closed form of lay_edge, the offset over dy from the upper x, the offset
// starting at dy >> 1 for a steep edge and ceil(adx / 2) - 1 for a flat one. A steep edge's
// start quotient is taken as one half, at most 1 / (2 dy) over (dy >> 1) / dy, well within
// what the steps leave (docs/ARCHITECTURE.md, "Stepped values").
template <class Quotients>
[[gnu::always_inline]] inline SteppedX edge_x(const FaceCorner& upper, const FaceCorner& lower, Quotients quotient) {
    const int x_difference = lower.x - upper.x;
    const int x_sign = x_difference >> 31;
    const int adx = (x_difference ^ x_sign) - x_sign;
    const int dy = lower.y - upper.y;
    const std::uint32_t first = dy >= adx ? 1u << (step_fraction_bits - 1) : quotient((adx - 1) >> 1);
    return SteppedX(upper.x, first, quotient(adx), static_cast<std::uint32_t>(x_sign));
}

struct EdgeSteps {
    SteppedX x;
    SteppedByte depth, shade;

    EdgeSteps() = default;
    // Edges of up to 15 rows (most) take their quotients from the table of small counts.
    [[gnu::always_inline]] EdgeSteps(const FaceCorner& upper, const FaceCorner& lower) {
        const int dy = lower.y - upper.y;
        if (dy < small_step_count)
            *this = EdgeSteps(upper, lower, SmallRowQuotients{small_step_table.rows[dy]});
        else
            *this = EdgeSteps(upper, lower, StepRowQuotients{&step_table.rows[dy]});
    }
    // x over the quotients of dy, depth and shade over those of dy + 1.
    template <class Quotients>
    [[gnu::always_inline]] EdgeSteps(const FaceCorner& upper, const FaceCorner& lower, Quotients dy_quotients)
        : x(edge_x(upper, lower, dy_quotients)),
          depth(interpolation(upper.depth, lower.depth, dy_quotients.next())),
          shade(interpolation(upper.shade, lower.shade, dy_quotients.next())) {}
    void advance() {
        x.advance();
        depth.advance();
        shade.advance();
    }
};

bool edge_wraps(const FaceCorner& upper, const FaceCorner& lower) {
    const int n = lower.y - upper.y + 1;
    return accumulator_wraps(interpolation_step(upper.depth, lower.depth), n) ||
           accumulator_wraps(interpolation_step(upper.shade, lower.shade), n);
}

// The strict depth test of one pixel: a tie leaves it to what was drawn first.
inline void plot(std::uint8_t* depth, std::ptrdiff_t to_colour, std::uint8_t depth_value, std::uint8_t shade_value) {
    if (depth_value > *depth) {
        *depth = depth_value;
        depth[to_colour] = shade_value;
    }
}

#if defined(__i386__) && defined(__GNUC__)
// The row loop in i386 assembly, where the compiler runs out of registers: each pixel's depth
// and shade are a byte register moved on by `adc` from the carry of its fraction's `add`,
// the way the period's span drawers stepped. Spans of up to 128 pixels only (the caller
// checks the triangle's width), so that no accumulator of the rule wraps.
struct RowLoop {
    EdgeSteps long_edge;              // 0: x, depth, shade, each accumulator and step; a
                                      // depth's or shade's byte is its accumulator's top byte
    EdgeSteps short_edge;             // 24: left on its last row
    std::uint8_t* depth_row;          // 48
    std::int32_t rows;                // 52
    const StepRow* step_rows;         // 56
    std::int32_t direction;           // 60: the span's scratch from here on
    std::uint32_t depth_fraction_step;  // 64
    std::uint32_t depth_whole_step;     // 68
    std::uint32_t shade_fraction_step;  // 72
    std::uint32_t shade_whole_step;     // 76
    std::int32_t count;                 // 80
    const SpanOffsets* short_spans;     // 84
    const FaceCorner* corners;          // 88: top, middle, bottom, 6 bytes each
    const std::uint32_t* small_rows;    // 92: small_step_table's rows, 1,280 bytes each
    std::int32_t edges_given;           // 96: 0 when the loop works out the edges itself
    EdgeSteps lower_edge;               // 100: the lower short edge, when given
};
static_assert(sizeof(EdgeSteps) == 24 && offsetof(RowLoop, depth_row) == 48 && offsetof(RowLoop, count) == 80 &&
              offsetof(RowLoop, short_spans) == 84 && sizeof(SpanOffsets::offsets[0]) == 4104 &&
              offsetof(RowLoop, corners) == 88 && offsetof(RowLoop, lower_edge) == 100);
static_assert(sizeof(FaceCorner) == 6 && offsetof(FaceCorner, y) == 2 && offsetof(FaceCorner, depth) == 4 &&
              offsetof(FaceCorner, shade) == 5 && sizeof(small_step_table.rows[0]) == 1280);
static_assert(offsetof(FrameBuffers, depth_buffer) - offsetof(FrameBuffers, colour_buffer) == 65536,
              "the row loop finds a pixel's colour 65,536 bytes before its depth");

// The loop's tables and the triangle it reads the corners of.
void prepare_row_loop(RowLoop& loop, const Triangle& corners) {
    loop.step_rows = step_table.rows;
    loop.short_spans = &span_offsets;
    loop.corners = corners.data();
    loop.small_rows = small_step_table.rows[0];
}

// A triangle's rows: both halves and the bottom row. A triangle of fewer than 16 rows has
// its edges worked out here, as EdgeSteps does with the table of small counts; a taller one
// is given them (the long edge, the upper short one at short_edge, the lower at lower_edge).
void draw_rows_i386(RowLoop& loop) {
    RowLoop* state = &loop;
    asm volatile(
        ".intel_syntax noprefix\n"
        // A depth (AT 4) or a shade (AT 5) from the corner at esi to the one at edi over
        // the dy + 1 values of the small table's row after ecx: the difference's magnitude
        // m less one is the entry's index, the quotient shifted under the byte and negated
        // when falling; the accumulator starts at the byte, with all ones under it when
        // falling. Into OUT (the accumulator) and OUT + 4 (the step).
        ".macro edge_byte at, out\n"
        "movzx eax, byte ptr [edi+\\at]\n"
        "movzx ebx, byte ptr [esi+\\at]\n"
        "sub eax, ebx\n"
        "cdq\n"
        "xor eax, edx\n"
        "sub eax, edx\n"
        "mov eax, [ecx+eax*4+1284]\n"
        "shl eax, 4\n"
        "xor eax, edx\n"
        "sub eax, edx\n"
        "mov [ebp+\\out+4], eax\n"
        "shl ebx, 24\n"
        "shr edx, 8\n"
        "or ebx, edx\n"
        "mov [ebp+\\out], ebx\n"
        ".endm\n"
        // The edge from the corner at esi to the one at edi, dy from 1 to 15, into the
        // EdgeSteps at OUT: x over the quotients of dy (ecx its row), its start quotient one
        // half for a steep edge (dy at least the x distance) and that of (distance - 1) / 2
        // for a flat one; the accumulator x << 20 plus the start quotient, or when falling
        // x << 20 + FFFFFh less it, which is (start ^ falling) + (falling & 100000h).
        ".macro edge_steps out\n"
        "movzx ecx, word ptr [edi+2]\n"
        "movzx eax, word ptr [esi+2]\n"
        "sub ecx, eax\n"
        "movzx eax, word ptr [edi]\n"
        "movzx ebx, word ptr [esi]\n"
        "sub eax, ebx\n"
        "cdq\n"
        "xor eax, edx\n"
        "sub eax, edx\n"  // the x distance; edx all ones when x falls
        "shl ebx, 20\n"
        "cmp ecx, eax\n"
        "lea ecx, [ecx+ecx*4]\n"
        "jl 61f\n"
        "lea ebx, [ebx+edx+0x80000]\n"
        "shl ecx, 8\n"
        "add ecx, [ebp+92]\n"
        "jmp 62f\n"
        "61:\n"
        "shl ecx, 8\n"
        "add ecx, [ebp+92]\n"
        "push esi\n"
        "lea esi, [eax-1]\n"
        "shr esi, 1\n"
        "mov esi, [ecx+esi*4]\n"
        "xor esi, edx\n"
        "add ebx, esi\n"
        "mov esi, edx\n"
        "and esi, 0x100000\n"
        "add ebx, esi\n"
        "pop esi\n"
        "62:\n"
        "mov [ebp+\\out], ebx\n"
        "mov eax, [ecx+eax*4]\n"
        "xor eax, edx\n"
        "sub eax, edx\n"
        "mov [ebp+\\out+4], eax\n"
        "edge_byte 4, \\out+8\n"
        "edge_byte 5, \\out+16\n"
        ".endm\n"
        // A span's step of a byte from START to the far end's byte at [ebp+FAR] over the row
        // of n at eax: the difference moved one from zero, its magnitude m; m / n from the
        // row's two entries, negated when falling, stored as its fraction (at FRACTION, the
        // top 20 bits) and its whole byte (at WHOLE); edi is the fraction's start, all ones
        // when falling.
        ".macro span_step start, far, fraction, whole\n"
        "movzx edx, byte ptr [ebp+\\far]\n"
        "sub edx, \\start\n"
        "mov edi, edx\n"
        "sar edi, 31\n"
        "xor edx, edi\n"
        "sub edx, edi\n"
        "inc edx\n"
        "mov ecx, edx\n"
        "shr ecx, 4\n"
        "and edx, 15\n"
        "mov ecx, [eax+ecx*4]\n"
        "add ecx, [eax+80+edx*4]\n"
        "xor ecx, edi\n"
        "sub ecx, edi\n"
        "mov edx, ecx\n"
        "sar ecx, 20\n"
        "shl edx, 12\n"
        "mov [ebp+\\fraction], edx\n"
        "mov [ebp+\\whole], ecx\n"
        "and edi, 0xFFFFF000\n"
        ".endm\n"
        // The long end's pixel at esi, its depth in bl, tested and drawn; on to SKIP if hidden.
        ".macro long_end skip\n"
        "cmp bl, [esi]\n"
        "jbe \\skip\n"
        "mov [esi], bl\n"
        "mov cl, [ebp+19]\n"
        "mov [esi-65536], cl\n"
        ".endm\n"
        // Pixel K of a short span, at esi SIGN K.
        ".macro short_pixel k, sign\n"
        "mov bh, [edi+\\k]\n"
        "add bh, bl\n"
        "cmp bh, [esi\\sign\\k]\n"
        "jbe 11f\n"
        "mov [esi\\sign\\k], bh\n"
        "mov ch, [edx+\\k]\n"
        "add ch, cl\n"
        "mov [esi\\sign\\k-65536], ch\n"
        "11:\n"
        ".endm\n"
        // Pixels eax down to 1 of a short span in one direction (SIGN + or -), its labels
        // from L0 to L7 (one digit before the pixel's count).
        ".macro short_span l, sign=+\n"
        "cmp eax, 4\n"
        "jb \\l\\()0f\n"
        "je \\l\\()4f\n"
        "cmp eax, 6\n"
        "jb \\l\\()5f\n"
        "je \\l\\()6f\n"
        "short_pixel 7, \\sign\n"
        "\\l\\()6:\n"
        "short_pixel 6, \\sign\n"
        "\\l\\()5:\n"
        "short_pixel 5, \\sign\n"
        "\\l\\()4:\n"
        "short_pixel 4, \\sign\n"
        "\\l\\()3:\n"
        "short_pixel 3, \\sign\n"
        "\\l\\()2:\n"
        "short_pixel 2, \\sign\n"
        "short_pixel 1, \\sign\n"
        "jmp 9f\n"
        "\\l\\()0:\n"
        "cmp eax, 3\n"
        "je \\l\\()3b\n"
        "jmp \\l\\()2b\n"
        ".endm\n"
        "push ebp\n"
        "push ebx\n"
        "mov ebp, eax\n"
        "cmp dword ptr [ebp+96], 0\n"
        "jne 70f\n"
        "mov esi, [ebp+88]\n"
        "lea edi, [esi+12]\n"
        "edge_steps 0\n"  // the long edge, top to bottom
        // The rows above the middle corner against the upper short edge.
        "70:\n"
        "mov esi, [ebp+88]\n"
        "movzx eax, word ptr [esi+8]\n"
        "movzx ecx, word ptr [esi+2]\n"
        "sub eax, ecx\n"
        "jz 72f\n"
        "mov [ebp+52], eax\n"
        "cmp dword ptr [ebp+96], 0\n"
        "jne 71f\n"
        "lea edi, [esi+6]\n"
        "edge_steps 24\n"
        "71:\n"
        "call 50f\n"
        // The middle row and those below it against the lower one.
        "72:\n"
        "mov esi, [ebp+88]\n"
        "movzx eax, word ptr [esi+14]\n"
        "movzx ecx, word ptr [esi+8]\n"
        "sub eax, ecx\n"
        "jz 75f\n"
        "mov [ebp+52], eax\n"
        "cmp dword ptr [ebp+96], 0\n"
        "jne 73f\n"
        "lea edi, [esi+12]\n"
        "add esi, 6\n"
        "edge_steps 24\n"
        "jmp 74f\n"
        "73:\n"
        "mov eax, [ebp+100]\n"
        "mov [ebp+24], eax\n"
        "mov eax, [ebp+104]\n"
        "mov [ebp+28], eax\n"
        "mov eax, [ebp+108]\n"
        "mov [ebp+32], eax\n"
        "mov eax, [ebp+112]\n"
        "mov [ebp+36], eax\n"
        "mov eax, [ebp+116]\n"
        "mov [ebp+40], eax\n"
        "mov eax, [ebp+120]\n"
        "mov [ebp+44], eax\n"
        "74:\n"
        "call 50f\n"
        // The bottom row: one pixel with the long edge's values, at the bottom corner.
        "75:\n"
        "mov esi, [ebp+88]\n"
        "movzx esi, word ptr [esi+12]\n"
        "add esi, [ebp+48]\n"
        "mov bl, [ebp+11]\n"
        "long_end 76f\n"
        "76:\n"
        "pop ebx\n"
        "pop ebp\n"
        "jmp 99f\n"
        // The rows loop, [ebp+52] rows from the row at [ebp+48], called for each half.
        "50:\n"
        "jmp 1f\n"
        // The short edge a row on, before every row but the first: after its last row
        // nothing reads it.
        "0:\n"
        "mov eax, [ebp+28]\n"
        "add [ebp+24], eax\n"
        "mov eax, [ebp+36]\n"
        "add [ebp+32], eax\n"
        "mov eax, [ebp+44]\n"
        "add [ebp+40], eax\n"
        // A row: both ends' x, the long end's depth (bl), its pixel tested; the long end's
        // shade (at [ebp+19]) is read where it is needed.
        "1:\n"
        "mov esi, [ebp+0]\n"
        "shr esi, 20\n"
        "mov eax, [ebp+24]\n"
        "shr eax, 20\n"
        "mov bl, [ebp+11]\n"
        "sub eax, esi\n"  // the short end less the long one
        "jnz 2f\n"
        "add esi, [ebp+48]\n"  // the long end's pixel, in either case
        "long_end 9f\n"  // a row of one pixel
        "jmp 9f\n"
        "2:\n"
        "add esi, [ebp+48]\n"
        "long_end 10f\n"
        "10:\n"
        "cdq\n"
        "xor eax, edx\n"
        "sub eax, edx\n"  // the pixels after the first
        "or edx, 1\n"
        "cmp eax, 1\n"
        "je 8f\n"
        "mov [ebp+60], edx\n"
        "mov [ebp+80], eax\n"
        "cmp eax, 8\n"
        "jb 5f\n"
        "lea eax, [eax+eax*8+9]\n"  // the step table's row of n = count + 1, 144 bytes each
        "shl eax, 4\n"
        "add eax, [ebp+56]\n"
        // The depth's step, then the shade's, each kept as its fraction and its whole byte;
        // its fraction's start (all ones when falling) is left in edi.
        "movzx ebx, bl\n"
        "span_step ebx, 35, 64, 68\n"
        "push edi\n"
        "movzx ecx, byte ptr [ebp+19]\n"
        "push ecx\n"
        "span_step ecx, 43, 72, 76\n"
        "pop ecx\n"
        "pop edx\n"
        "mov eax, [ebp+80]\n"
        // The span's other pixels: depth bl with its fraction edx, shade cl with edi.
        "3:\n"
        "add edx, [ebp+64]\n"
        "adc bl, byte ptr [ebp+68]\n"
        "add edi, [ebp+72]\n"
        "adc cl, byte ptr [ebp+76]\n"
        "add esi, [ebp+60]\n"
        "cmp bl, [esi]\n"
        "jbe 4f\n"
        "mov [esi], bl\n"
        "mov [esi-65536], cl\n"
        "4:\n"
        "dec eax\n"
        "jnz 3b\n"
        "jmp 9f\n"
        // A span of three to eight pixels: its values are the start and the offsets of the
        // table's entry for n and each end's difference, depth's at edi and shade's at edx;
        // pixel k's value in bh and ch. The pixels are written out for each k, from the
        // far end's back to the first after the long end's, one copy for each direction:
        // the span's count picks where to come in.
        "5:\n"
        "lea ecx, [eax+1]\n"
        "shl ecx, 12\n"
        "lea edi, [ecx+eax*8+8]\n"  // n x 4104, the bytes of a count's entries
        "add edi, [ebp+84]\n"
        "movzx ecx, byte ptr [ebp+19]\n"
        "movzx edx, byte ptr [ebp+43]\n"
        "sub edx, ecx\n"
        "lea edx, [edi+edx*8+2048]\n"
        "movzx ebx, bl\n"
        "movzx eax, byte ptr [ebp+35]\n"
        "sub eax, ebx\n"
        "lea edi, [edi+eax*8+2048]\n"
        "mov eax, [ebp+80]\n"
        "cmp dword ptr [ebp+60], 0\n"
        "jl 40f\n"
        "short_span 2\n"
        "40:\n"
        "short_span 3, -\n"
        // A span of two pixels: the far one's values are the start and the offset of the
        // table's entry for n = 2 (half the step, truncated); its shade is worked out only
        // if it is drawn.
        "8:\n"
        "add esi, edx\n"
        "mov edi, [ebp+84]\n"
        "movzx ebx, bl\n"
        "movzx eax, byte ptr [ebp+35]\n"
        "sub eax, ebx\n"
        "mov al, [edi+eax*8+2*4104+2048+1]\n"
        "add al, bl\n"
        "cmp al, [esi]\n"
        "jbe 9f\n"
        "mov [esi], al\n"
        "movzx ecx, byte ptr [ebp+19]\n"
        "movzx eax, byte ptr [ebp+43]\n"
        "sub eax, ecx\n"
        "mov al, [edi+eax*8+2*4104+2048+1]\n"
        "add al, cl\n"
        "mov [esi-65536], al\n"
        // The long edge a row on.
        "9:\n"
        "mov eax, [ebp+4]\n"
        "add [ebp+0], eax\n"
        "mov eax, [ebp+12]\n"
        "add [ebp+8], eax\n"
        "mov eax, [ebp+20]\n"
        "add [ebp+16], eax\n"
        "add dword ptr [ebp+48], 320\n"
        "dec dword ptr [ebp+52]\n"
        "jnz 0b\n"
        "ret\n"
        "99:\n"
        ".purgem edge_byte\n"  // the loop is inlined more than once
        ".purgem edge_steps\n"
        ".purgem span_step\n"
        ".purgem long_end\n"
        ".purgem short_pixel\n"
        ".purgem short_span\n"
        ".att_syntax prefix\n"
        : "+a"(state)
        :
        : "ecx", "edx", "esi", "edi", "memory", "cc");
}
#endif

// Rows of a triangle from the long edge towards a short one, `rows` of them, both edges
// stepped on after each; depth_row is the first row's start in DepthBuffer, to_colour the
// distance from there to ColourBuffer.
void fill_rows(std::uint8_t* depth_row, std::ptrdiff_t to_colour, EdgeSteps& long_edge, EdgeSteps& short_edge,
               int rows) {
    for (; rows > 0; --rows, depth_row += screen_width, long_edge.advance(), short_edge.advance()) {
        const int x_long = long_edge.x.value();
        const int x_difference = short_edge.x.value() - x_long;
        const int leftwards = x_difference >> 31;
        const int direction = leftwards | 1;
        const int last = (x_difference ^ leftwards) - leftwards;
        std::uint8_t* depth = depth_row + x_long;
        const auto depth_long = static_cast<std::uint8_t>(long_edge.depth.value());
        const auto shade_long = static_cast<std::uint8_t>(long_edge.shade.value());
        plot(depth, to_colour, depth_long, shade_long);
        if (last == 0) continue;
        const auto depth_short = static_cast<std::uint8_t>(short_edge.depth.value());
        const auto shade_short = static_cast<std::uint8_t>(short_edge.shade.value());
        const int depth_step = interpolation_step(depth_long, depth_short);
        const int shade_step = interpolation_step(shade_long, shade_short);
        if (last == 1) {  // the far pixel is the start and half the step, truncated
            plot(depth + direction, to_colour, static_cast<std::uint8_t>(depth_long + depth_step / 2),
                 static_cast<std::uint8_t>(shade_long + shade_step / 2));
            continue;
        }
        const int n = last + 1;
        if (accumulator_wraps(depth_step, n) || accumulator_wraps(shade_step, n)) {
            const EdgeEntry entry{static_cast<std::uint16_t>(x_long), static_cast<std::uint16_t>(x_long + x_difference),
                                  depth_long, depth_short, shade_long, shade_short};
            fill_span(depth_row + to_colour, depth_row, entry);
            continue;
        }
        SteppedByte depth_value = interpolation(depth_long, depth_short, n);
        SteppedByte shade_value = interpolation(shade_long, shade_short, n);
        for (int k = last; k > 0; --k) {
            depth_value.advance();
            shade_value.advance();
            depth += direction;
            plot(depth, to_colour, static_cast<std::uint8_t>(depth_value.value()),
                 static_cast<std::uint8_t>(shade_value.value()));
        }
    }
}

// The rows above the middle corner against the upper short edge, the middle row and those
// below it against the lower one (the middle row's values are the lower edge's, as in
// build_edges), and the bottom row apart: both edges end there on the bottom corner, so its
// span is one pixel with the long edge's values.
[[gnu::always_inline]] inline void stepped_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    if (bottom.y - top.y >= 128 && (edge_wraps(top, bottom) || edge_wraps(top, middle) || edge_wraps(middle, bottom))) {
        build_edges(renderer, corners);
        fill_spans(renderer, buffers, top.y, bottom.y);
        return;
    }
    std::uint8_t* depth_row = buffers.depth_buffer.data() + renderer.row_offsets[top.y];
    const std::ptrdiff_t to_colour = buffers.colour_buffer.data() - buffers.depth_buffer.data();
    const int rows = bottom.y - top.y;
    if (rows == 0) {  // one row: the long edge's values, those of the top corner
        plot(depth_row + bottom.x, to_colour, top.depth, top.shade);
        return;
    }
    const int upper_rows = middle.y - top.y;
#if defined(__i386__) && defined(__GNUC__)
    // Less than 128 pixels wide: each two corners' x less than 128 apart.
    const auto near = [](int a, int b) { return static_cast<unsigned>(a - b + 127) < 255u; };
    if (near(top.x, middle.x) && near(top.x, bottom.x) && near(middle.x, bottom.x)) {
        RowLoop loop;  // the span's scratch is the loop's own
        prepare_row_loop(loop, corners);
        loop.depth_row = depth_row;
        loop.edges_given = rows >= small_step_count;
        if (loop.edges_given) {
            loop.long_edge = EdgeSteps(top, bottom);
            if (upper_rows > 0) loop.short_edge = EdgeSteps(top, middle);
            if (rows > upper_rows) loop.lower_edge = EdgeSteps(middle, bottom);
        }
        draw_rows_i386(loop);
        return;
    }
#endif
    EdgeSteps long_edge(top, bottom);
    if (upper_rows > 0) {
        EdgeSteps upper_edge(top, middle);
        fill_rows(depth_row, to_colour, long_edge, upper_edge, upper_rows);
        depth_row += upper_rows * screen_width;
    }
    if (rows > upper_rows) {
        EdgeSteps lower_edge(middle, bottom);
        fill_rows(depth_row, to_colour, long_edge, lower_edge, rows - upper_rows);
        depth_row += (rows - upper_rows) * screen_width;
    }
    plot(depth_row + bottom.x, to_colour, static_cast<std::uint8_t>(long_edge.depth.value()),
         static_cast<std::uint8_t>(long_edge.shade.value()));
}

}  // namespace

void draw_stepped_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    stepped_triangle(renderer, buffers, corners);
}

#if defined(__i386__) && defined(__GNUC__)
namespace {
// What gather_face_i386 found: a face with a corner off the screen (nothing written), a
// triangle of 1 to 15 rows less than 128 pixels wide (the row loop works out its edges
// itself), or any other.
enum FaceKind : std::uint32_t { off_screen = 0, small = 1, other = 2 };

// draw_faces' gathering in i386 assembly: the face's three vertices tested on the screen
// (x below 320 as the word, y below 200 as the ScreenVertex's upper word), put in order by
// sort_corners' three exchanges (each only when the first y is strictly greater) on their
// vertex numbers, written as FaceCorners, and told apart as FaceKind says.
FaceKind gather_face_i386(const Renderer& renderer, const std::uint8_t* face, Triangle& corners) {
    static_assert(sizeof(ScreenVertex) == 4 && offsetof(ScreenVertex, y) == 2 && sizeof(FaceCorner) == 6);
    std::uint32_t on_screen;
    Triangle* const out = &corners;
    asm volatile(
        ".intel_syntax noprefix\n"
        ".macro corner_on_screen v\n"  // the corner of vertex V on the screen, or on to 89
        "mov edx, [edi+\\v*4+%c[xy]]\n"
        "cmp dx, %c[width]\n"
        "jae 89f\n"
        "cmp edx, %c[height] << 16\n"
        "jae 89f\n"
        ".endm\n"
        ".macro order a, b\n"  // vertices A and B exchanged when A's y is greater
        "mov dx, [edi+\\a*4+%c[xy]+2]\n"
        "cmp dx, [edi+\\b*4+%c[xy]+2]\n"
        "jbe 88f\n"
        "xchg \\a, \\b\n"
        "88:\n"
        ".endm\n"
        ".macro near_x a, b\n"  // x A and x B less than 128 apart, or on to 86
        "lea edx, [\\a+127]\n"
        "sub edx, \\b\n"
        "cmp edx, 254\n"
        "ja 86f\n"
        ".endm\n"
        ".macro put_corner v, at\n"  // the FaceCorner of vertex V at [esi+AT]
        "mov edx, [edi+\\v*4+%c[xy]]\n"
        "mov [esi+\\at], edx\n"
        "mov dl, [edi+\\v+%c[depths]]\n"
        "mov dh, [edi+\\v+%c[shades]]\n"
        "mov [esi+\\at+4], dx\n"
        ".endm\n"
        ".att_syntax prefix\n"  // the operand is written the compiler's way, before the push
        "movl %[corners], %%edx\n"
        ".intel_syntax noprefix\n"
        "push ebx\n"
        "movzx eax, word ptr [esi]\n"
        "movzx ebx, word ptr [esi+2]\n"
        "movzx ecx, word ptr [esi+4]\n"
        "mov esi, edx\n"
        "corner_on_screen eax\n"
        "corner_on_screen ebx\n"
        "corner_on_screen ecx\n"
        "order eax, ebx\n"
        "order eax, ecx\n"
        "order ebx, ecx\n"
        "put_corner eax, 0\n"
        "put_corner ebx, 6\n"
        "put_corner ecx, 12\n"
        // 1 to 15 rows (bottom's y less top's) and each two corners' x less than 128 apart.
        "movzx eax, word ptr [esi+14]\n"
        "movzx edx, word ptr [esi+2]\n"
        "sub eax, edx\n"
        "dec eax\n"
        "cmp eax, 14\n"
        "ja 86f\n"
        "movzx eax, word ptr [esi]\n"
        "movzx ebx, word ptr [esi+6]\n"
        "movzx ecx, word ptr [esi+12]\n"
        "near_x eax, ebx\n"
        "near_x eax, ecx\n"
        "near_x ebx, ecx\n"
        "mov eax, %c[small]\n"
        "jmp 87f\n"
        "86:\n"
        "mov eax, %c[other]\n"
        "jmp 87f\n"
        "89:\n"
        "xor eax, eax\n"
        "87:\n"
        "pop ebx\n"
        ".purgem corner_on_screen\n"
        ".purgem order\n"
        ".purgem put_corner\n"
        ".purgem near_x\n"
        ".att_syntax prefix\n"
        : "=a"(on_screen), "+S"(face)
        : "D"(&renderer), [corners] "m"(out), [xy] "i"(offsetof(Renderer, screen_vertices)),
          [depths] "i"(offsetof(Renderer, vertex_depths)), [shades] "i"(offsetof(Renderer, vertex_shades)),
          [width] "i"(screen_width), [height] "i"(screen_height), [small] "i"(FaceKind::small),
          [other] "i"(FaceKind::other)
        : "ecx", "edx", "memory", "cc");
    return static_cast<FaceKind>(on_screen);
}
}  // namespace

void draw_faces(Renderer& renderer, FrameBuffers& buffers) {
    const CurrentMesh& mesh = renderer.current_mesh;
    Triangle corners;
    RowLoop loop;  // what stays the same from face to face set once
    prepare_row_loop(loop, corners);
    loop.edges_given = 0;
    for (std::uint16_t f = 0; f < mesh.face_count; ++f) {
        const FaceKind kind = gather_face_i386(renderer, mesh.faces + 6 * f, corners);
        if (kind == FaceKind::small) {  // as stepped_triangle would draw it
            loop.depth_row = buffers.depth_buffer.data() + renderer.row_offsets[corners[0].y];
            draw_rows_i386(loop);
        } else if (kind == FaceKind::other) {
            stepped_triangle(renderer, buffers, corners);
        }
    }
}
#elif !defined(GLOAMWICK_RENDER3D_LANES)
void draw_faces(Renderer& renderer, FrameBuffers& buffers) {
    for_each_face_on_screen(renderer, [&renderer, &buffers](const Triangle& corners) {
        stepped_triangle(renderer, buffers, corners);
    });
}
#endif

}  // namespace gloamwick
