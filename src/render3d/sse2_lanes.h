// 128-bit lanes in SSE2's terms wherever the processor has them: on x86-64 the compiler's
// own SSE2 intrinsics (emmintrin.h), on WebAssembly with SIMD (-msimd128, the page's core)
// the same operations lane for lane by clang's wasm_simd128.h. The renderer's lanes and
// the resampler's are written once, in SSE2's names, and compute the same values on both.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>

#define GLOAMWICK_SSE2_LANES 1

namespace gloamwick {
using Lanes128 = __m128i;
}  // namespace gloamwick

#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstdint>

#define GLOAMWICK_SSE2_LANES 1

// Each is the SSE2 instruction's result bit for bit, the shifts included: SSE2 takes a
// count past the lane's width as all of it (nothing left, or the sign in every bit), where
// WebAssembly would take the count modulo the width. In the program's namespace, where
// these names are free to use.
namespace gloamwick {

using Lanes128 = v128_t;

// Setting lanes.
inline Lanes128 _mm_setzero_si128() { return wasm_i64x2_const(0, 0); }
inline Lanes128 _mm_set1_epi8(char value) { return wasm_i8x16_splat(static_cast<std::int8_t>(value)); }
inline Lanes128 _mm_set1_epi16(short value) { return wasm_i16x8_splat(value); }
inline Lanes128 _mm_set1_epi32(int value) { return wasm_i32x4_splat(value); }
inline Lanes128 _mm_setr_epi8(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8,
                              char b9, char b10, char b11, char b12, char b13, char b14, char b15) {
    return wasm_i8x16_make(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}
inline Lanes128 _mm_setr_epi16(short w0, short w1, short w2, short w3, short w4, short w5, short w6, short w7) {
    return wasm_i16x8_make(w0, w1, w2, w3, w4, w5, w6, w7);
}
inline Lanes128 _mm_cvtsi32_si128(int value) { return wasm_i32x4_make(value, 0, 0, 0); }
inline int _mm_cvtsi128_si32(Lanes128 a) { return wasm_i32x4_extract_lane(a, 0); }

// Memory: whole registers (aligned or not) and their low eight bytes.
inline Lanes128 _mm_load_si128(const Lanes128* from) { return wasm_v128_load(from); }
inline Lanes128 _mm_loadu_si128(const Lanes128* from) { return wasm_v128_load(from); }
inline Lanes128 _mm_loadl_epi64(const Lanes128* from) { return wasm_v128_load64_zero(from); }
inline void _mm_store_si128(Lanes128* to, Lanes128 a) { wasm_v128_store(to, a); }
inline void _mm_storeu_si128(Lanes128* to, Lanes128 a) { wasm_v128_store(to, a); }
inline void _mm_storel_epi64(Lanes128* to, Lanes128 a) { wasm_v128_store64_lane(to, a, 0); }

// Bits.
inline Lanes128 _mm_and_si128(Lanes128 a, Lanes128 b) { return wasm_v128_and(a, b); }
inline Lanes128 _mm_or_si128(Lanes128 a, Lanes128 b) { return wasm_v128_or(a, b); }
inline Lanes128 _mm_xor_si128(Lanes128 a, Lanes128 b) { return wasm_v128_xor(a, b); }
inline Lanes128 _mm_andnot_si128(Lanes128 a, Lanes128 b) { return wasm_v128_andnot(b, a); }  // ~a & b

// Bytes.
inline Lanes128 _mm_add_epi8(Lanes128 a, Lanes128 b) { return wasm_i8x16_add(a, b); }
inline Lanes128 _mm_subs_epu8(Lanes128 a, Lanes128 b) { return wasm_u8x16_sub_sat(a, b); }
inline Lanes128 _mm_max_epu8(Lanes128 a, Lanes128 b) { return wasm_u8x16_max(a, b); }
inline Lanes128 _mm_cmpeq_epi8(Lanes128 a, Lanes128 b) { return wasm_i8x16_eq(a, b); }
inline Lanes128 _mm_cmpgt_epi8(Lanes128 a, Lanes128 b) { return wasm_i8x16_gt(a, b); }
inline int _mm_movemask_epi8(Lanes128 a) { return static_cast<int>(wasm_i8x16_bitmask(a)); }

// Words.
inline Lanes128 _mm_add_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_add(a, b); }
inline Lanes128 _mm_sub_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_sub(a, b); }
inline Lanes128 _mm_mullo_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_mul(a, b); }
// The high 16 bits of each unsigned 32-bit product.
inline Lanes128 _mm_mulhi_epu16(Lanes128 a, Lanes128 b) {
    return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b), 1, 3, 5, 7, 9, 11,
                              13, 15);
}
// Pairs of signed products added, as 32-bit lanes.
inline Lanes128 _mm_madd_epi16(Lanes128 a, Lanes128 b) { return wasm_i32x4_dot_i16x8(a, b); }
inline Lanes128 _mm_min_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_min(a, b); }
inline Lanes128 _mm_cmpeq_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_eq(a, b); }
inline Lanes128 _mm_cmpgt_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_gt(a, b); }
inline Lanes128 _mm_slli_epi16(Lanes128 a, int count) {
    return static_cast<unsigned>(count) > 15 ? _mm_setzero_si128() : wasm_i16x8_shl(a, static_cast<std::uint32_t>(count));
}
inline Lanes128 _mm_srli_epi16(Lanes128 a, int count) {
    return static_cast<unsigned>(count) > 15 ? _mm_setzero_si128() : wasm_u16x8_shr(a, static_cast<std::uint32_t>(count));
}
inline Lanes128 _mm_srai_epi16(Lanes128 a, int count) {
    return wasm_i16x8_shr(a, static_cast<unsigned>(count) > 15 ? 15u : static_cast<std::uint32_t>(count));
}

// Double words and quad words.
inline Lanes128 _mm_add_epi32(Lanes128 a, Lanes128 b) { return wasm_i32x4_add(a, b); }
inline Lanes128 _mm_srai_epi32(Lanes128 a, int count) {
    return wasm_i32x4_shr(a, static_cast<unsigned>(count) > 31 ? 31u : static_cast<std::uint32_t>(count));
}
// Both quad words shifted left by the count in the low quad word of `count`.
inline Lanes128 _mm_sll_epi64(Lanes128 a, Lanes128 count) {
    const std::uint64_t bits = wasm_u64x2_extract_lane(count, 0);
    return bits > 63 ? _mm_setzero_si128() : wasm_i64x2_shl(a, static_cast<std::uint32_t>(bits));
}

// Narrowing with saturation: a's lanes, then b's.
inline Lanes128 _mm_packs_epi16(Lanes128 a, Lanes128 b) { return wasm_i8x16_narrow_i16x8(a, b); }
inline Lanes128 _mm_packus_epi16(Lanes128 a, Lanes128 b) { return wasm_u8x16_narrow_i16x8(a, b); }
inline Lanes128 _mm_packs_epi32(Lanes128 a, Lanes128 b) { return wasm_i16x8_narrow_i32x4(a, b); }

// Interleaving the low or the high halves of a and b, a's lane first.
inline Lanes128 _mm_unpacklo_epi8(Lanes128 a, Lanes128 b) {
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline Lanes128 _mm_unpacklo_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline Lanes128 _mm_unpackhi_epi16(Lanes128 a, Lanes128 b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline Lanes128 _mm_unpacklo_epi32(Lanes128 a, Lanes128 b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
inline Lanes128 _mm_unpackhi_epi32(Lanes128 a, Lanes128 b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
inline Lanes128 _mm_unpacklo_epi64(Lanes128 a, Lanes128 b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
inline Lanes128 _mm_unpackhi_epi64(Lanes128 a, Lanes128 b) { return wasm_i64x2_shuffle(a, b, 1, 3); }

}  // namespace gloamwick
#endif
