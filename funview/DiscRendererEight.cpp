// The disc's output rows eight ring pixels at a time with AVX2, taken where the hot loops take their
// x86-64-v3 versions (see DiscRenderer::canOutputEight). Every lane does the arithmetic of
// DiscRenderer::plainPixel in the same order and without fused multiply-adds, so the picture is the same bit
// for bit.
#include "funview/DiscRenderer.h"

#if defined(__GNUC__) && defined(__x86_64__)

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#define BOOMCURL_AVX2 __attribute__((target("avx2")))

namespace bchw
{
namespace
{
// Eight premultiplied ARGB pixels with 16 bits per channel: pixels 0, 1, 4, 5 in low, 2, 3, 6, 7 in high
// (the order of the unpacking instructions, lane by lane).
struct Wide
{
    __m256i low, high;
};

BOOMCURL_AVX2 inline Wide widen(__m256i p) noexcept
{
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi8(p, zero), _mm256_unpackhi_epi8(p, zero)};
}

BOOMCURL_AVX2 inline __m256i narrow(Wide w) noexcept
{
    return _mm256_packus_epi16(w.low, w.high);
}

// Per pixel weights f (0..256, one per 32-bit lane) as four 16-bit copies per pixel, in Wide's order.
BOOMCURL_AVX2 inline Wide weights16(__m256i f) noexcept
{
    const __m256i twice = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    return {_mm256_unpacklo_epi32(twice, twice), _mm256_unpackhi_epi32(twice, twice)};
}

// Per channel (a (256 - f) + b f) >> 8, as lerp8 does it, as (256 a + (b - a) f) >> 8: the sum lies in
// 0..65280, so 16-bit words that wrap give it exactly.
BOOMCURL_AVX2 inline __m256i lerp16(__m256i a, __m256i b, __m256i f) noexcept
{
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_slli_epi16(a, 8), _mm256_mullo_epi16(_mm256_sub_epi16(b, a), f)), 8);
}

BOOMCURL_AVX2 inline Wide lerp16(Wide a, Wide b, Wide f) noexcept
{
    return {lerp16(a.low, b.low, f.low), lerp16(a.high, b.high, f.high)};
}

// The 8-bit blend of premultiplied ARGB pixels, with b's weights f (0..256) per pixel.
BOOMCURL_AVX2 inline __m256i lerp8x8(__m256i a, __m256i b, __m256i f) noexcept
{
    return narrow(lerp16(widen(a), widen(b), weights16(f)));
}

// Bilinear blend of the four neighbours with weights fx across and fy down, the first blends kept at 16
// bits (they are 0..255 whole, as the 8-bit ones).
BOOMCURL_AVX2 inline __m256i blend4(__m256i g00, __m256i g01, __m256i g10, __m256i g11, __m256i fx,
                                    __m256i fy) noexcept
{
    const Wide across = weights16(fx);
    return narrow(lerp16(lerp16(widen(g00), widen(g01), across), lerp16(widen(g10), widen(g11), across),
                         weights16(fy)));
}

// min(trunc(256 fraction), 255), as weight8.
BOOMCURL_AVX2 inline __m256i weight8x8(__m256 fraction) noexcept
{
    return _mm256_min_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(fraction, _mm256_set1_ps(256.0f))),
                            _mm256_set1_epi32(255));
}

BOOMCURL_AVX2 inline __m256 clamp8(__m256 x, __m256 low, __m256 high) noexcept
{
    return _mm256_min_ps(_mm256_max_ps(x, low), high);
}

// Eight pixels at the given indices. Single loads: on the processors measured here they beat the
// gather instruction by far.
BOOMCURL_AVX2 inline __m256i gather8(const std::uint32_t* pixels, __m256i index) noexcept
{
    alignas(32) std::int32_t at[8];
    _mm256_store_si256((__m256i*)at, index);
    return _mm256_setr_epi32((int)pixels[at[0]], (int)pixels[at[1]], (int)pixels[at[2]], (int)pixels[at[3]],
                             (int)pixels[at[4]], (int)pixels[at[5]], (int)pixels[at[6]], (int)pixels[at[7]]);
}

// The four neighbours of eight points in rows of stride pixels: pixel at and the one after it, in the row
// and in the next row (g00, g01, g10, g11), each pair read with one load.
BOOMCURL_AVX2 inline void pairs8(const std::uint32_t* pixels, int stride, __m256i index, __m256i& g00,
                                 __m256i& g01, __m256i& g10, __m256i& g11) noexcept
{
    alignas(32) std::int32_t at[8];
    _mm256_store_si256((__m256i*)at, index);
    __m128 row[2][4]; // per row, pairs of points (0, 1), (2, 3), (4, 5), (6, 7)
    for (int r = 0; r < 2; ++r)
        for (int q = 0; q < 4; ++q)
        {
            const std::uint32_t* a = pixels + at[2 * q] + r * stride;
            const std::uint32_t* b = pixels + at[2 * q + 1] + r * stride;
            row[r][q] = _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)a)), (const __m64*)b);
        }
    // (p, p + 1, q, q + 1) twice: the first of each pair, then the second.
    const auto firsts = [](__m128 x, __m128 y) { return _mm_castps_si128(_mm_shuffle_ps(x, y, 0x88)); };
    const auto seconds = [](__m128 x, __m128 y) { return _mm_castps_si128(_mm_shuffle_ps(x, y, 0xdd)); };
    g00 = _mm256_setr_m128i(firsts(row[0][0], row[0][1]), firsts(row[0][2], row[0][3]));
    g01 = _mm256_setr_m128i(seconds(row[0][0], row[0][1]), seconds(row[0][2], row[0][3]));
    g10 = _mm256_setr_m128i(firsts(row[1][0], row[1][1]), firsts(row[1][2], row[1][3]));
    g11 = _mm256_setr_m128i(seconds(row[1][0], row[1][1]), seconds(row[1][2], row[1][3]));
}

// Bilinear reads with 8-bit weights at (x, y), already clamped to the picture; rows of stride pixels.
BOOMCURL_AVX2 inline __m256i bilinear8(const std::uint32_t* pixels, int stride, __m256 x, __m256 y) noexcept
{
    const __m256i ix = _mm256_cvttps_epi32(x), iy = _mm256_cvttps_epi32(y);
    const __m256i fx = weight8x8(_mm256_sub_ps(x, _mm256_cvtepi32_ps(ix)));
    const __m256i fy = weight8x8(_mm256_sub_ps(y, _mm256_cvtepi32_ps(iy)));
    const __m256i rows = _mm256_set1_epi32(stride), one = _mm256_set1_epi32(1);
    const __m256i i00 = _mm256_add_epi32(_mm256_mullo_epi32(iy, rows), ix);
    const __m256i i10 = _mm256_add_epi32(i00, rows);
    return blend4(gather8(pixels, i00), gather8(pixels, _mm256_add_epi32(i00, one)), gather8(pixels, i10),
                  gather8(pixels, _mm256_add_epi32(i10, one)), fx, fy);
}

// Two map entries of four floats, at offsets a and b, in the two halves of one register.
BOOMCURL_AVX2 inline __m256 both(const float* map, std::int32_t a, std::int32_t b) noexcept
{
    return _mm256_setr_m128(_mm_loadu_ps(map + a), _mm_loadu_ps(map + b));
}

// The displacement map's four values read bilinearly for the ring pixels k..k + 7, as eight lanes of dx,
// dy, dtheta and dr: each pixel's four corners are loaded whole, two pixels per register.
BOOMCURL_AVX2 inline void mapValues8(const float* map, const std::int32_t* i00, const std::int32_t* i01,
                                     const std::int32_t* i10, const std::int32_t* i11, const float* fa,
                                     const float* fr, __m256 (&d)[4]) noexcept
{
    __m256 pairs[4];
    for (int l = 0; l < 4; ++l)
    {
        const int a = l, b = l + 4; // lanes a and b: the two halves of the 8-lane values
        const __m256 m00 = both(map, i00[a], i00[b]), m01 = both(map, i01[a], i01[b]);
        const __m256 m10 = both(map, i10[a], i10[b]), m11 = both(map, i11[a], i11[b]);
        const __m256 angle = _mm256_setr_m128(_mm_set1_ps(fa[a]), _mm_set1_ps(fa[b]));
        const __m256 radius = _mm256_setr_m128(_mm_set1_ps(fr[a]), _mm_set1_ps(fr[b]));
        const __m256 top = _mm256_add_ps(m00, _mm256_mul_ps(_mm256_sub_ps(m01, m00), angle));
        const __m256 bottom = _mm256_add_ps(m10, _mm256_mul_ps(_mm256_sub_ps(m11, m10), angle));
        pairs[l] = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), radius));
    }
    // pairs[l] = (dx, dy, dtheta, dr of pixel l | the same of pixel l + 4): a 4 x 4 transpose in each half.
    const __m256 t0 = _mm256_unpacklo_ps(pairs[0], pairs[1]), t1 = _mm256_unpackhi_ps(pairs[0], pairs[1]);
    const __m256 t2 = _mm256_unpacklo_ps(pairs[2], pairs[3]), t3 = _mm256_unpackhi_ps(pairs[2], pairs[3]);
    d[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    d[1] = _mm256_shuffle_ps(t0, t2, 0xee);
    d[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    d[3] = _mm256_shuffle_ps(t1, t3, 0xee);
}
// One Horner step: acc z + c.
BOOMCURL_AVX2 inline __m256d step(__m256d acc, __m256d z, double c) noexcept
{
    return _mm256_add_pd(_mm256_mul_pd(acc, z), _mm256_set1_pd(c));
}

// The arc tangent of y / x in -pi..pi, as std::atan2 for finite arguments away from the origin (the sign of
// a zero y included; at y = 0, x = -0 it gives 0 where std::atan2 gives pi, and a NaN x gives a finite
// value: the disc's heights are clamped, so the map never asks for either), four at a time: atan(t) for t =
// min(|x|, |y|) / max(|x|, |y|) in 0..1 from the rational approximation of Cephes' atan (t above 0.66 through
// (t - 1) / (t + 1) and pi/4, that is (min - max) / (min + max)), then the octant. The division, the
// approximation (about 1 unit in the last place) and the octant's subtraction leave the result within 3 units
// in the last place of the correctly rounded one.
BOOMCURL_AVX2 inline __m256d atan2x4(__m256d y, __m256d x) noexcept
{
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d ax = _mm256_andnot_pd(signBit, x), ay = _mm256_andnot_pd(signBit, y);
    const __m256d big = _mm256_max_pd(ax, ay), small = _mm256_min_pd(ax, ay);
    const __m256d zero = _mm256_setzero_pd();
    // One division either way; 0 / 0 gives 0, as atan2 (0, 0) does.
    const __m256d upper = _mm256_cmp_pd(small, _mm256_mul_pd(_mm256_set1_pd(0.66), big), _CMP_GT_OQ);
    const __m256d u = _mm256_and_pd(_mm256_div_pd(_mm256_blendv_pd(small, _mm256_sub_pd(small, big), upper),
                                                  _mm256_blendv_pd(big, _mm256_add_pd(small, big), upper)),
                                    _mm256_cmp_pd(big, zero, _CMP_GT_OQ));
    const __m256d z = _mm256_mul_pd(u, u);
    __m256d p = _mm256_set1_pd(-8.750608600031904122785e-1);
    p = step(p, z, -1.615753718733365076637e1);
    p = step(p, z, -7.500855792314704667340e1);
    p = step(p, z, -1.228866684490136173410e2);
    p = step(p, z, -6.485021904942025371773e1);
    __m256d q = _mm256_add_pd(z, _mm256_set1_pd(2.485846490142306297962e1));
    q = step(q, z, 1.650270098316988542046e2);
    q = step(q, z, 4.328810604912902668951e2);
    q = step(q, z, 4.853903996359136964868e2);
    q = step(q, z, 1.945506571482613964425e2);
    const __m256d r = _mm256_div_pd(_mm256_mul_pd(z, p), q);
    constexpr double moreBits = 6.123233995736765886130e-17; // pi/2 minus its double
    __m256d a = _mm256_add_pd(_mm256_mul_pd(u, r), u);
    a = _mm256_add_pd(_mm256_and_pd(upper, _mm256_set1_pd(0.78539816339744830962)),
                      _mm256_add_pd(a, _mm256_and_pd(upper, _mm256_set1_pd(0.5 * moreBits))));
    // The octant: beyond pi/4 when |y| > |x|, beyond pi/2 when x < 0, then the sign of y.
    const __m256d steep = _mm256_cmp_pd(ay, ax, _CMP_GT_OQ);
    a = _mm256_blendv_pd(
        a, _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(1.57079632679489661923), a), _mm256_set1_pd(moreBits)),
        steep);
    const __m256d behind = _mm256_cmp_pd(x, zero, _CMP_LT_OQ);
    a = _mm256_blendv_pd(a,
                         _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(3.14159265358979323846), a),
                                       _mm256_set1_pd(2.0 * moreBits)),
                         behind);
    return _mm256_or_pd(a, _mm256_and_pd(signBit, y));
}

// std::round of four values (halves away from zero), exactly.
BOOMCURL_AVX2 inline __m256d round4(__m256d x) noexcept
{
    const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d away =
        _mm256_cmp_pd(_mm256_andnot_pd(signBit, _mm256_sub_pd(x, whole)), _mm256_set1_pd(0.5), _CMP_GE_OQ);
    const __m256d unit = _mm256_or_pd(_mm256_set1_pd(1.0), _mm256_and_pd(signBit, x));
    return _mm256_add_pd(whole, _mm256_and_pd(away, unit));
}
// The angle shifts as floats, as the plain code rounds them. shift is the shift before it is wrapped into
// -0.5..0.5 and wrapped the wrapped one, both from atan2x4. The plain shift lies within margin of it: the two
// arc tangents (below pi) differ by at most 3 + 0.5 units in the last place, at most 1.6e-15 near pi, which
// the division by 2 pi makes 2.5e-16 turns; the division, the subtraction of the bin's angle and the wrap
// round each path by at most 0.5 units in the last place of values below 1, 1.7e-16 in all. Where the whole
// interval of that margin wraps and rounds to the same float, the plain code's float is that one; elsewhere
// (an interval that holds a float's rounding boundary, mostly shifts near 0) the lane is computed again with
// the plain code's std::atan2.
BOOMCURL_AVX2 inline __m128 exactShift(__m256d shift, __m256d wrapped, __m256d x, __m256d y, __m256d kk,
                                       double twoPi) noexcept
{
    const __m256d margin = _mm256_set1_pd(2.0e-15);
    const __m128 result = _mm256_cvtpd_ps(wrapped);
    const int sameWrap = _mm256_movemask_pd(_mm256_cmp_pd(round4(_mm256_sub_pd(shift, margin)),
                                                          round4(_mm256_add_pd(shift, margin)), _CMP_EQ_OQ));
    const int sameFloat = _mm_movemask_ps(_mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_sub_pd(wrapped, margin)),
                                                       _mm256_cvtpd_ps(_mm256_add_pd(wrapped, margin))));
    const int again = ~(sameWrap & sameFloat) & 0xf;
    if (again == 0)
        return result;
    alignas(32) double xs[4], ys[4], ks[4];
    alignas(16) float out[4];
    _mm256_store_pd(xs, x);
    _mm256_store_pd(ys, y);
    _mm256_store_pd(ks, kk);
    _mm_store_ps(out, result);
    for (int l = 0; l < 4; ++l)
        if ((again & (1 << l)) != 0)
        {
            double d = std::atan2(ys[l], xs[l]) / twoPi - ks[l];
            d -= std::round(d);
            out[l] = (float)d;
        }
    return _mm_load_ps(out);
}

// The map's dtheta and dr alone for the ring pixels k..k + 7, read bilinearly as mapValues8 reads them but
// from the cells (DiscRenderer::cells): a pixel's eight values in one load, then turned into eight lanes
// each.
BOOMCURL_AVX2 inline void shiftValues8(const float* cells, const std::int32_t* i00, const float* fa,
                                       const float* fr, __m256& dTheta, __m256& dr) noexcept
{
    __m256 v[8];
    for (int l = 0; l < 8; ++l)
        v[l] = _mm256_loadu_ps(cells + 2 * (size_t)i00[l]); // the cell's eight values sit at twice its offset
    const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]), t1 = _mm256_unpackhi_ps(v[0], v[1]);
    const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]), t3 = _mm256_unpackhi_ps(v[2], v[3]);
    const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]), t5 = _mm256_unpackhi_ps(v[4], v[5]);
    const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]), t7 = _mm256_unpackhi_ps(v[6], v[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xee);
    // Lanes: the pixels; registers: dtheta and dr at (r, a), their steps round, the same one bin out.
    const __m256 theta00 = _mm256_permute2f128_ps(s0, s4, 0x20), r00 = _mm256_permute2f128_ps(s1, s5, 0x20);
    const __m256 thetaStep0 = _mm256_permute2f128_ps(s2, s6, 0x20);
    const __m256 rStep0 = _mm256_permute2f128_ps(s3, s7, 0x20);
    const __m256 theta10 = _mm256_permute2f128_ps(s0, s4, 0x31), r10 = _mm256_permute2f128_ps(s1, s5, 0x31);
    const __m256 thetaStep1 = _mm256_permute2f128_ps(s2, s6, 0x31);
    const __m256 rStep1 = _mm256_permute2f128_ps(s3, s7, 0x31);
    const __m256 angle = _mm256_loadu_ps(fa), radius = _mm256_loadu_ps(fr);
    const __m256 thetaTop = _mm256_add_ps(theta00, _mm256_mul_ps(thetaStep0, angle));
    const __m256 thetaBottom = _mm256_add_ps(theta10, _mm256_mul_ps(thetaStep1, angle));
    dTheta = _mm256_add_ps(thetaTop, _mm256_mul_ps(_mm256_sub_ps(thetaBottom, thetaTop), radius));
    const __m256 rTop = _mm256_add_ps(r00, _mm256_mul_ps(rStep0, angle));
    const __m256 rBottom = _mm256_add_ps(r10, _mm256_mul_ps(rStep1, angle));
    dr = _mm256_add_ps(rTop, _mm256_mul_ps(_mm256_sub_ps(rBottom, rTop), radius));
}

// Where ring pixels at radius (units) and angle (turns), shifted by dr and dTheta, read the blurred copy: the
// offset of each one's pixel (the bin and the next one round the circle sit side by side in the padded rows)
// and its weights across (fx) and down (fy).
struct BlurredReach
{
    __m256 inner, s, rowLimit, turn, angles;
    __m256i wrap, stride;
};

BOOMCURL_AVX2 inline void blurredAt8(const BlurredReach& b, __m256 radius, __m256 angle, __m256 dr,
                                     __m256 dTheta, __m256i& at, __m256i& fx, __m256i& fy) noexcept
{
    const __m256 zero = _mm256_setzero_ps(), half = _mm256_set1_ps(0.5f);
    const __m256 ry =
        clamp8(_mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(radius, dr), b.inner), b.s), zero, b.rowLimit);
    __m256 ax = _mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(angle, dTheta), b.turn), _mm256_set1_ps(2.0f));
    ax = _mm256_add_ps(
        _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(ax, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(ax))), b.angles),
                      half),
        b.angles);
    const __m256i whole = _mm256_cvttps_epi32(ax), iy = _mm256_cvttps_epi32(ry);
    fx = weight8x8(_mm256_sub_ps(ax, _mm256_cvtepi32_ps(whole)));
    fy = weight8x8(_mm256_sub_ps(ry, _mm256_cvtepi32_ps(iy)));
    at = _mm256_add_epi32(_mm256_mullo_epi32(iy, b.stride), _mm256_and_si256(whole, b.wrap));
}

// Eight output pixels to their columns: one store where the columns follow each other.
BOOMCURL_AVX2 inline void storeEight(std::uint32_t* out, const std::int32_t* columns, __m256i pixels) noexcept
{
    if (columns[7] - columns[0] == 7)
        _mm256_storeu_si256((__m256i*)(out + columns[0]), pixels);
    else
    {
        alignas(32) std::uint32_t each[8];
        _mm256_store_si256((__m256i*)each, pixels);
        for (int l = 0; l < 8; ++l)
            out[columns[l]] = each[l];
    }
}

} // namespace

// buildDisplacement four angle bins at a time: the same operations in the same order, in double precision
// and without fused multiply-adds, but for the arc tangent (atan2x4).
BOOMCURL_AVX2 void DiscRenderer::buildDisplacementFour(int firstRow, int endRow)
{
    const double f = pass.strength, h = pass.mode, l = pass.light, weight = pass.weight;
    const __m256d f34 = _mm256_set1_pd(0.34 * f), f12 = _mm256_set1_pd(0.12 * f),
                  f55 = _mm256_set1_pd(0.55 * f), f7l = _mm256_set1_pd(7.0 * f * l);
    const __m256d mode = _mm256_set1_pd(h), unmode = _mm256_set1_pd(1.0 - h);
    const __m256d stretch = _mm256_set1_pd(1.0 + 0.6 * weight), spread = _mm256_set1_pd(0.55),
                  weights = _mm256_set1_pd(weight), turn = _mm256_set1_pd(twoPi);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    for (int t = firstRow; t < endRow; ++t)
    {
        const auto [radius, envelope, cosTwist, sinTwist, row, table] = mapRow(t);
        if (row == nullptr)
            continue;
        const __m256d a = _mm256_set1_pd(radius), e = _mm256_set1_pd(envelope), e7 = _mm256_mul_pd(f7l, e);
        const __m256d ct = _mm256_set1_pd(cosTwist), st = _mm256_set1_pd(sinTwist);
        for (int k = 0; k < 256; k += 4)
        {
            const std::int32_t* from = heightsFrom.data() + k;
            const std::int32_t* to = heightsTo.data() + k;
            const __m128 v0 = _mm_setr_ps(table[from[0]], table[from[1]], table[from[2]], table[from[3]]);
            const __m128 v1 = _mm_setr_ps(table[to[0]], table[to[1]], table[to[2]], table[to[3]]);
            const __m128 s0 =
                _mm_setr_ps(table[from[0] + 1], table[from[1] + 1], table[from[2] + 1], table[from[3] + 1]);
            const __m128 s1 =
                _mm_setr_ps(table[to[0] + 1], table[to[1] + 1], table[to[2] + 1], table[to[3] + 1]);
            const __m256d w = _mm256_loadu_pd(heightsWeight.data() + k);
            const __m256d value =
                _mm256_add_pd(_mm256_cvtps_pd(v0), _mm256_mul_pd(_mm256_cvtps_pd(_mm_sub_ps(v1, v0)), w));
            const __m256d slope =
                _mm256_add_pd(_mm256_cvtps_pd(s0), _mm256_mul_pd(_mm256_cvtps_pd(_mm_sub_ps(s1, s0)), w));
            const __m256d x = _mm256_mul_pd(e, value), z = _mm256_mul_pd(e, slope);
            const __m256d c = _mm256_loadu_pd(binCos.data() + k), n = _mm256_loadu_pd(binSin.data() + k);
            const __m256d ac = _mm256_mul_pd(a, c), an = _mm256_mul_pd(a, n);

            const __m256d fx = _mm256_mul_pd(f34, x);
            const __m256d y1 = _mm256_add_pd(ac, _mm256_mul_pd(fx, n));
            const __m256d z1 = _mm256_sub_pd(an, _mm256_mul_pd(fx, c));
            const __m256d tx = _mm256_sub_pd(_mm256_mul_pd(y1, ct), _mm256_mul_pd(z1, st));
            const __m256d ty = _mm256_add_pd(_mm256_mul_pd(y1, st), _mm256_mul_pd(z1, ct));
            const __m256d push = _mm256_add_pd(_mm256_mul_pd(f12, _mm256_andnot_pd(signBit, x)), e7);
            const __m256d fz = _mm256_mul_pd(f55, z);
            const __m256d sx = _mm256_add_pd(_mm256_sub_pd(ac, _mm256_mul_pd(push, c)), _mm256_mul_pd(fz, n));
            const __m256d sy = _mm256_sub_pd(_mm256_sub_pd(an, _mm256_mul_pd(push, n)), _mm256_mul_pd(fz, c));
            const __m256d x2 = _mm256_add_pd(tx, _mm256_mul_pd(_mm256_sub_pd(sx, tx), mode));
            const __m256d y2 = _mm256_add_pd(ty, _mm256_mul_pd(_mm256_sub_pd(sy, ty), mode));

            // (k + 0.5) / 256, exactly (a power of two).
            const __m256d kk =
                _mm256_mul_pd(_mm256_add_pd(_mm256_set_pd(k + 3, k + 2, k + 1, k), _mm256_set1_pd(0.5)),
                              _mm256_set1_pd(1.0 / 256.0));
            const __m256d shift = _mm256_sub_pd(_mm256_div_pd(atan2x4(y2, x2), turn), kk);
            const __m256d dTheta = _mm256_sub_pd(shift, round4(shift));
            const __m256d length =
                _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(x2, x2), _mm256_mul_pd(y2, y2)));
            const __m256d bend = _mm256_add_pd(_mm256_mul_pd(fx, unmode), _mm256_mul_pd(fz, mode));
            const __m256d dr = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(length, a), stretch),
                                             _mm256_mul_pd(_mm256_mul_pd(bend, spread), weights));

            __m128 dx4 = _mm256_cvtpd_ps(_mm256_sub_pd(x2, ac)), dy4 = _mm256_cvtpd_ps(_mm256_sub_pd(y2, an));
            __m128 dt4 = exactShift(shift, dTheta, x2, y2, kk, twoPi), dr4 = _mm256_cvtpd_ps(dr);
            _MM_TRANSPOSE4_PS(dx4, dy4, dt4, dr4);
            float* o = row + (size_t)k * 4;
            _mm_storeu_ps(o, dx4);
            _mm_storeu_ps(o + 4, dy4);
            _mm_storeu_ps(o + 8, dt4);
            _mm_storeu_ps(o + 12, dr4);
        }
    }
}

// packPlain eight pixels at a time, for the RGB layout of the framework's images off the Mac (blue, green,
// red in memory, as the low three bytes of a little-endian ARGB pixel).
BOOMCURL_AVX2 void DiscRenderer::packEight(const std::uint32_t* from, std::uint8_t* to, int n) noexcept
{
    // Per half: the three colour bytes of its four pixels to its first twelve bytes; then the two twelves
    // side by side.
    const __m256i bytes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i words = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= n; x += 8, to += 24)
    {
        const __m256i p = _mm256_loadu_si256((const __m256i*)(from + x));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(p, bytes), words);
        _mm_storeu_si128((__m128i*)to, _mm256_castsi256_si128(packed));
        _mm_storel_epi64((__m128i*)(to + 16), _mm256_extracti128_si256(packed, 1));
    }
    packPlain(from + x, to, n - x);
}

// A row whose ring pixels all take the blurred sample alone, as outputRowsEight computes it, in two passes:
// first where every group of eight reads the blurred copy and its weights, then the reads and the blends.
// In one pass each group waited on its own chain of map, coordinates, addresses and reads; apart, the groups
// of each pass overlap.
BOOMCURL_AVX2 void DiscRenderer::blurredRowEight(std::uint32_t* out, int first, int last,
                                                 const RowValues& v) const noexcept
{
    const RingTables& t = tables;
    const __m256 zero = _mm256_setzero_ps();
    const BlurredReach reach{_mm256_set1_ps((float)innerEdge),  _mm256_set1_ps(v.s),
                             _mm256_set1_ps(v.rowLimit),        _mm256_set1_ps(v.turn),
                             _mm256_set1_ps((float)v.n),        _mm256_set1_epi32(v.n - 1),
                             _mm256_set1_epi32(v.blurredStride)};
    // Per group: where it reads, its weights across and down.
    constexpr int most = 1024 / 8;
    alignas(32) std::int32_t where[most][3][8];
    for (int from = first; from < last;)
    {
        int groups = 0, begins[most];
        // The last group of a row is its last eight pixels, done again in part.
        for (int i = from; i < last && groups < most; i += 8)
        {
            i = std::min(i, last - 8);
            begins[groups] = i;
            __m256 dTheta = zero, dr = zero;
            if (v.useMap)
                shiftValues8(cells.data(), t.map00.data() + i, t.angleFraction.data() + i,
                             t.radiusFraction.data() + i, dTheta, dr);
            __m256i at, fx, fy;
            blurredAt8(reach, _mm256_loadu_ps(t.radius.data() + i), _mm256_loadu_ps(t.angle.data() + i), dr,
                       dTheta, at, fx, fy);
            _mm256_store_si256((__m256i*)where[groups][0], at);
            _mm256_store_si256((__m256i*)where[groups][1], fx);
            _mm256_store_si256((__m256i*)where[groups][2], fy);
            ++groups;
            from = i + 8;
        }
        for (int g = 0; g < groups; ++g)
        {
            __m256i g00, g01, g10, g11;
            pairs8(v.blurred, v.blurredStride, _mm256_load_si256((const __m256i*)where[g][0]), g00, g01, g10,
                   g11);
            const __m256i result = blend4(g00, g01, g10, g11, _mm256_load_si256((const __m256i*)where[g][1]),
                                          _mm256_load_si256((const __m256i*)where[g][2]));
            storeEight(out, t.columnIndex.data() + begins[g], result);
        }
    }
}

BOOMCURL_AVX2 void DiscRenderer::outputRowsEight(int begin, int end)
{
    auto v = rowValues();
    const RingTables& t = tables;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 middle = _mm256_set1_ps((float)centre), inner = _mm256_set1_ps((float)innerEdge);
    const __m256 s = _mm256_set1_ps(v.s), inverse = _mm256_set1_ps(v.inverse),
                 limit = _mm256_set1_ps(v.limit);
    const __m256 rowLimit = _mm256_set1_ps(v.rowLimit), cosPhi = _mm256_set1_ps(v.cosPhi),
                 sinPhi = _mm256_set1_ps(v.sinPhi);
    const __m256 turn = _mm256_set1_ps(v.turn), blurReach = _mm256_set1_ps(v.blurReach),
                 angles = _mm256_set1_ps((float)v.n);
    const BlurredReach reach{
        inner, s, rowLimit, turn, angles, _mm256_set1_epi32(v.n - 1), _mm256_set1_epi32(v.blurredStride)};
    const bool bends = v.turning || v.useMap;

    for (int row = begin; row < end; ++row)
    {
        std::uint32_t* out = startRow(row, v);
        const __m256 y0 = _mm256_set1_ps(v.y0);
        const int first = rowStart[(size_t)row], last = rowStart[(size_t)row + 1];
        if (v.fullyBlurred && last - first >= 8)
        {
            blurredRowEight(out, first, last, v);
            finishRow(out, row);
            continue;
        }
        // A row's last pixels are done as the row's last eight, again: a pixel's value depends on the inputs
        // alone, so the ones done twice come out the same. Rows of fewer than eight go one by one.
        for (int i = first; i + 8 <= last || (i < last && last - first >= 8); i += 8)
        {
            i = std::min(i, last - 8);
            const __m256 radius = _mm256_loadu_ps(t.radius.data() + i);
            __m256 o = v.fullyBlurred ? one : zero;
            if (v.blurredNow && !v.fullyBlurred)
            {
                const __m256 x = clamp8(
                    _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(radius, blurReach), _mm256_set1_ps(0.8f)),
                                  _mm256_set1_ps(1.7f)),
                    zero, one);
                o = _mm256_mul_ps(_mm256_mul_ps(x, x), _mm256_sub_ps(_mm256_set1_ps(3.0f),
                                                                     _mm256_mul_ps(_mm256_set1_ps(2.0f), x)));
            }
            const int belowOne = _mm256_movemask_ps(_mm256_cmp_ps(o, one, _CMP_LT_OQ));
            const int aboveZero = _mm256_movemask_ps(_mm256_cmp_ps(o, zero, _CMP_GT_OQ));
            const bool sharpNeeded = belowOne != 0, blurNeeded = aboveZero != 0;

            // Only the map's values that this group's samples use are read.
            __m256 dx = zero, dy = zero, dTheta = zero, dr = zero;
            if (v.useMap && (sharpNeeded || !v.blurredNow))
            {
                __m256 d[4];
                mapValues8(v.map, t.map00.data() + i, t.map01.data() + i, t.map10.data() + i,
                           t.map11.data() + i, t.angleFraction.data() + i, t.radiusFraction.data() + i, d);
                dx = d[0], dy = d[1], dTheta = d[2], dr = d[3];
            }
            else if (v.useMap) // the blurred sample alone
                shiftValues8(cells.data(), t.map00.data() + i, t.angleFraction.data() + i,
                             t.radiusFraction.data() + i, dTheta, dr);
            const std::int32_t* columns = t.columnIndex.data() + i;
            const bool together = columns[7] - columns[0] == 7;
            const __m256i columnIndex = _mm256_loadu_si256((const __m256i*)columns);

            __m256i sharp = _mm256_setzero_si256();
            if (sharpNeeded)
            {
                if (bends)
                {
                    const __m256 x = _mm256_add_ps(
                        _mm256_sub_ps(
                            _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(t.column.data() + i), half), inverse),
                            middle),
                        dx);
                    const __m256 y = _mm256_add_ps(y0, dy);
                    const __m256 rx = _mm256_add_ps(_mm256_mul_ps(x, cosPhi), _mm256_mul_ps(y, sinPhi));
                    const __m256 ry = _mm256_sub_ps(_mm256_mul_ps(y, cosPhi), _mm256_mul_ps(x, sinPhi));
                    const __m256 sx =
                        clamp8(_mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(rx, middle), s), half), zero, limit);
                    const __m256 sy =
                        clamp8(_mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(ry, middle), s), half), zero, limit);
                    sharp = bilinear8(v.disc, size, sx, sy);
                }
                else
                    sharp = together ? _mm256_loadu_si256((const __m256i*)(v.discRow + columns[0]))
                                     : gather8(v.discRow, columnIndex);
            }

            __m256i result = sharp;
            if (blurNeeded)
            {
                __m256i at, fx, fy;
                blurredAt8(reach, radius, _mm256_loadu_ps(t.angle.data() + i), dr, dTheta, at, fx, fy);
                __m256i g00, g01, g10, g11;
                pairs8(v.blurred, v.blurredStride, at, g00, g01, g10, g11);
                const __m256i blur = blend4(g00, g01, g10, g11, fx, fy);
                if (!sharpNeeded)
                    result = blur;
                else
                {
                    // 256 where o reaches 1, the rounded share between, 0 where o is 0.
                    const __m256i share =
                        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(o, _mm256_set1_ps(256.0f)), half));
                    const __m256i full = _mm256_castps_si256(_mm256_cmp_ps(o, one, _CMP_GE_OQ));
                    const __m256i weight = _mm256_blendv_epi8(share, _mm256_set1_epi32(256), full);
                    result = lerp8x8(sharp, blur, weight);
                }
            }

            storeEight(out, columns, result);
        }
        if (last - first < 8)
            for (int i = first; i < last; ++i)
                out[ringPixels[(size_t)i].column] = plainPixel(ringPixels[(size_t)i], v);
        finishRow(out, row);
    }
}
} // namespace bchw

#else

namespace bchw
{
// Not an x86-64 build: canOutputEight() is false and these are never chosen.
void DiscRenderer::outputRowsEight(int begin, int end)
{
    outputRowsPlain(begin, end);
}

void DiscRenderer::packEight(const std::uint32_t* from, std::uint8_t* to, int n) noexcept
{
    packPlain(from, to, n);
}

void DiscRenderer::buildDisplacementFour(int firstRow, int endRow)
{
    buildDisplacement(firstRow, endRow);
}

void DiscRenderer::blurredRowEight(std::uint32_t* out, int first, int last, const RowValues& v) const noexcept
{
    for (int i = first; i < last; ++i)
        out[ringPixels[(size_t)i].column] = plainPixel(ringPixels[(size_t)i], v);
}
} // namespace bchw

#endif
