/*
 * Draws a round picture turned by an angle, blurred along its circle and bent by a displacement
 * map, into an image kept between renders. prepare sets the size and copies the scaled art; the
 * ring, polar and noise tables follow when first needed. A render fills pass on the calling
 * thread, makes the map and, where the blur has changed enough, a new blurred polar copy, then has
 * the rows drawn in slices spread over the thread pool. Slices read shared tables and write rows
 * of their own, so they need no locks. A new size drops the backdrop, so setBackdrop belongs after
 * prepare.
 */
#include "funview/DiscRenderer.h"

#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#if defined(__linux__)
#include <sched.h>
#endif

namespace bchw
{
namespace
{

// Ramp that is 0 up to x = 0, 1 from x = 1 and flat at both ends, so effects scaled by it set in
// without a kink. For example x = 0.25 gives 0.0625 * 2.5 = 0.15625.
double smoothstep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// The same ramp for the per-pixel code. outputRows spells this formula out in vector form with the
// same order of operations, so a change here needs the same change there to keep the paths equal.
float smoothstepf(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// Floor rather than truncation, so negative input also lands in the turn from 0 to 1: -0.25 gives
// 0.75.
double frac(double x)
{
    return x - std::floor(x);
}

// 8-bit blend of two premultiplied ARGB pixels, two channels per multiply; f is b's weight, 0..256.
inline std::uint32_t lerp8(std::uint32_t a, std::uint32_t b, std::uint32_t f) noexcept
{
    // f = 0 returns a and f = 256 returns b exactly. A channel's sum is at most 255 * 256 = 65280,
    // which fits 16 bits, so the two channels sharing a multiply cannot carry into each other. The
    // alpha and green pair was shifted down beforehand, so its products already stand in the right
    // bytes and need no shift back.
    const std::uint32_t g = 256 - f;
    const std::uint32_t rb = ((((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu);
    const std::uint32_t ag = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// The framework's drawing of a premultiplied ARGB pixel over another (PixelARGB::blend): per channel
// src + ((dst (256 - src alpha)) >> 8), clamped to 255.
inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) noexcept
{
    // A channel sum above 255 leaves a 1 in the bits that mask extracts: 300 gives 0x100 - 1 =
    // 0xff, which the OR turns into 255. A sum of 200 gives 0x100, whose bit the final mask drops,
    // so 200 stays.
    const auto mask = [](std::uint32_t x) { return (x >> 8) & 0x00ff00ffu; };
    const auto clamp = [&](std::uint32_t x) { return (x | (0x01000100u - mask(x))) & 0x00ff00ffu; };
    // An opaque source gives a factor of 1, and a channel times 1 shifted down by 8 is 0, so the
    // source comes out unchanged. A zero source pixel gives 256 and leaves dst as it is. finishRow
    // relies on both cases.
    const std::uint32_t alpha = 0x100u - (src >> 24);
    const std::uint32_t rb = (src & 0x00ff00ffu) + mask((dst & 0x00ff00ffu) * alpha);
    const std::uint32_t ag = ((src >> 8) & 0x00ff00ffu) + mask(((dst >> 8) & 0x00ff00ffu) * alpha);
    return clamp(rb) | (clamp(ag) << 8);
}

// Truncates instead of rounding: 0.5 gives 128. The cap at 255 covers a fraction that float
// rounding has brought up to 1, so the second pixel of a pair stays just short of full weight.
inline std::uint32_t weight8(float fraction) noexcept
{
    return std::min((std::uint32_t)(fraction * 256.0f), 255u);
}

// Bilinear read with 8-bit weights at (x, y); x and y already clamped to 0..size - 1.001.
inline std::uint32_t bilinear(const std::uint32_t* pixels, int stride, float x, float y) noexcept
{
    // Truncation equals floor because x and y are not negative. The upper clamp keeps the
    // neighbours inside the picture: for size 100 it is 98.999, so ix is at most 98 and the reads
    // end at column and row 99.
    const int ix = (int)x, iy = (int)y;
    const std::uint32_t fx = weight8(x - (float)ix), fy = weight8(y - (float)iy);
    const std::uint32_t* p = pixels + (size_t)iy * (size_t)stride + (size_t)ix;
    return lerp8(lerp8(p[0], p[1], fx), lerp8(p[stride], p[stride + 1], fx), fy);
}

// Four pixels at a time: the same 8-bit blend as lerp8 per channel, with b's weights f (0..256) per pixel.
inline __m128i lerp8x4(__m128i a, __m128i b, __m128i f) noexcept
{
    // Each weight has to stand beside all four channels of its pixel. Packing and unpacking first
    // doubles them to f0 f0 f1 f1 f2 f2 f3 f3; the next step gives four copies each, pixels 0 and
    // 1 in fLow, 2 and 3 in fHigh.
    const __m128i f16 = _mm_unpacklo_epi16(_mm_packs_epi32(f, f), _mm_packs_epi32(f, f));
    const __m128i fLow = _mm_unpacklo_epi32(f16, f16), fHigh = _mm_unpackhi_epi32(f16, f16);
    const __m128i full = _mm_set1_epi16(256), zero = _mm_setzero_si128();
    // The sums reach 65280, beyond a signed 16-bit value but right as an unsigned one, so the
    // shift down must be the logical one. An arithmetic shift would turn bright channels negative,
    // and the final pack would make them 0.
    const __m128i low =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, fLow)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), fLow)),
                       8);
    const __m128i high =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, fHigh)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), fHigh)),
                       8);
    return _mm_packus_epi16(low, high);
}

// weight8 of four fractions.
inline __m128i weight8x4(__m128 fraction) noexcept
{
    // The values are 0..256: a 16-bit minimum compares them whole.
    return _mm_min_epi16(_mm_cvttps_epi32(_mm_mul_ps(fraction, _mm_set1_ps(256.0f))), _mm_set1_epi32(255));
}

inline __m128 clamp4(__m128 x, __m128 low, __m128 high) noexcept
{
    return _mm_min_ps(_mm_max_ps(x, low), high);
}

// _mm_set_epi32 takes the highest lane first, hence the reversed order: index[0] ends up in lane
// 0, matching the lanes of the weights.
inline __m128i gather4(const std::uint32_t* pixels, const std::int32_t* index) noexcept
{
    return _mm_set_epi32((int)pixels[index[3]], (int)pixels[index[2]], (int)pixels[index[1]],
                         (int)pixels[index[0]]);
}

// bilinear for four points.
inline __m128i bilinear4(const std::uint32_t* pixels, int stride, __m128 x, __m128 y) noexcept
{
    const __m128i ix = _mm_cvttps_epi32(x), iy = _mm_cvttps_epi32(y);
    const __m128i fx = weight8x4(_mm_sub_ps(x, _mm_cvtepi32_ps(ix)));
    const __m128i fy = weight8x4(_mm_sub_ps(y, _mm_cvtepi32_ps(iy)));
    // The indices go through memory because SSE2 has neither a gather nor a low 32-bit multiply.
    // The points must be clamped as for bilinear, since i11 reaches one row down and one column
    // right of each.
    alignas(16) std::int32_t cx[4], cy[4], i00[4], i01[4], i10[4], i11[4];
    _mm_store_si128((__m128i*)cx, ix);
    _mm_store_si128((__m128i*)cy, iy);
    for (int l = 0; l < 4; ++l)
    {
        i00[l] = cy[l] * stride + cx[l];
        i01[l] = i00[l] + 1;
        i10[l] = i00[l] + stride;
        i11[l] = i10[l] + 1;
    }
    return lerp8x4(lerp8x4(gather4(pixels, i00), gather4(pixels, i01), fx),
                   lerp8x4(gather4(pixels, i10), gather4(pixels, i11), fx), fy);
}

// The blurred copy's running sums for G rows side by side, each row with the same steps as alone: x the
// polar rows (interleaved R, G, B, alpha), y where the blurred rows go.
// 1. One-sided exponential blur around the circle: the sum over the bins further round, weighted
//    (1 - e) e^n; the backward running sum with the wrap-around term carried in.
// 2. Streaks: a decaying running maximum along the following bins (decay per row, from its groove noise);
//    the first pass only brings the maximum round the circle.
template <int G>
void blurAndStreak(const float* const* x, float* const* y, int n, __m128 decayBlur, __m128 share, __m128 wrap,
                   bool streaks, const __m128* decay, __m128 pull) noexcept
{
    // The first pass only gathers run: at bin 0 it holds the sum over one turn. Multiplying by
    // wrap = 1 / (1 - e^n) extends that to endlessly many turns, which is what the second pass
    // needs to start from at bin n - 1. A row of constant 1 with e = 0.5 shows it: the sum becomes
    // exactly 2, and share = 0.5 brings the result back to 1, with no seam at bin 0.
    __m128 run[G];
    for (int g = 0; g < G; ++g)
        run[g] = _mm_setzero_ps();
    for (int k = n - 1; k >= 0; --k)
        for (int g = 0; g < G; ++g)
            run[g] = _mm_add_ps(_mm_loadu_ps(x[g] + 4 * k), _mm_mul_ps(decayBlur, run[g]));
    for (int g = 0; g < G; ++g)
        run[g] = _mm_mul_ps(run[g], wrap);
    for (int k = n - 1; k >= 0; --k)
        for (int g = 0; g < G; ++g)
        {
            run[g] = _mm_add_ps(_mm_loadu_ps(x[g] + 4 * k), _mm_mul_ps(decayBlur, run[g]));
            _mm_storeu_ps(y[g] + 4 * k, _mm_mul_ps(share, run[g]));
        }
    if (!streaks)
        return;
    // The running maximum starts from nothing, so the first of the two passes leaves y untouched
    // and just carries the maximum round to the last bin. Without it a bright spot just past bin 0
    // would cast no streak back across the seam.
    __m128 streak[G];
    for (int g = 0; g < G; ++g)
        streak[g] = _mm_setzero_ps();
    for (int k = n - 1; k >= 0; --k)
        for (int g = 0; g < G; ++g)
            streak[g] = _mm_max_ps(_mm_loadu_ps(y[g] + 4 * k), _mm_mul_ps(decay[g], streak[g]));
    for (int k = n - 1; k >= 0; --k)
        for (int g = 0; g < G; ++g)
        {
            // v is read before its bin is overwritten and the maximum is taken from v, not from
            // the stored result, so working in place does not feed streaks back into themselves.
            // streak is at least v, so the pull can raise a bin but not lower it. Alpha takes the
            // same steps as the colours.
            const __m128 v = _mm_loadu_ps(y[g] + 4 * k);
            streak[g] = _mm_max_ps(v, _mm_mul_ps(decay[g], streak[g]));
            _mm_storeu_ps(y[g] + 4 * k, _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(streak[g], v), pull)));
        }
}

// The processor cores this thread may run on (its affinity mask, which the pool's threads inherit) where the
// system keeps one: a container or a host limited to some cores gets as many slices and threads as it has
// cores. Else the framework's count.
std::uint32_t hardwareConcurrency()
{
#if defined(__linux__)
    // If the call fails, for example because the system's mask is larger than cpu_set_t holds,
    // control falls through to the framework's count below.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return (std::uint32_t)CPU_COUNT(&set);
#endif
    // At least 1 on every way out: poolThreadsForThisMachine subtracts 1 from this unsigned value,
    // and a 0 would wrap round to a huge number there.
    return (std::uint32_t)juce::jmax(1, juce::SystemStats::getNumCpus());
}
} // namespace

// One slice of a stage as a pool job. The objects are made once by the renderer and reused from
// call to call, so that no frame has to allocate them; runSlices sets their range before queueing
// them.
class DiscRenderer::SliceJob : public juce::ThreadPoolJob
{
public:
    explicit SliceJob(DiscRenderer& r) : juce::ThreadPoolJob("disc slice"), owner(r) {}

    // Call this only while the pool does not hold the job: runJob reads these plain fields on
    // another thread without a lock.
    void set(Stage s, int b, int e, int index) { stage = s, begin = b, end = e, slice = index; }

    JobStatus runJob() override
    {
        owner.work(stage, begin, end, slice);
        // fetch_sub returns the value before the subtraction, so the job that reads 1 is the last
        // one and wakes runSlices. The acquire and release order makes the earlier slices' writes
        // visible to that last job, and the event passes them on to the waiting thread.
        if (owner.outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1)
            owner.finished.signal();
        return jobHasFinished;
    }

private:
    DiscRenderer& owner;
    Stage stage = Stage::output;
    int begin = 0, end = 0, slice = 0;
};

// Asks on every call rather than keeping the answer, so followVectorSwitch can pick up a changed
// one. Builds for other compilers or processors answer false.
bool DiscRenderer::canOutputEight() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    return boomcurl::vector::takeV3();
#else
    return false;
#endif
}

// Keeps the wish apart from the path in use: a request for eight falls back to four where it
// cannot run, and followVectorSwitch can still grant it later.
void DiscRenderer::setOutputPath(OutputPath path) noexcept
{
    chosenOutputPath = path;
    outputPath = path == OutputPath::eight && !canOutputEight() ? OutputPath::four : path;
}

// Unlike the output path there is no middle step: without the wide instructions every request ends
// at plain.
void DiscRenderer::setMapPath(MapPath path) noexcept
{
    chosenMapPath = path;
    mapPath = canOutputEight() ? path : MapPath::plain;
}

// Applies the stored wishes again. render and remakeBlurredCopy call it on the calling thread
// before any slice starts, so all slices of a stage take the same path.
void DiscRenderer::followVectorSwitch() noexcept
{
    setOutputPath(chosenOutputPath);
    setMapPath(chosenMapPath);
}

// Two slices even on a single core and at most four, so 8 cores give 4.
int DiscRenderer::slicesForThisMachine()
{
    return (int)std::clamp<std::uint32_t>(hardwareConcurrency(), 2, 4);
}

// One fewer than the cores because the calling thread draws the last slice itself: 4 cores give 3
// threads, and 1 core still gives 1.
int DiscRenderer::poolThreadsForThisMachine()
{
    return (int)std::clamp<std::uint32_t>(hardwareConcurrency() - 1, 1, 3);
}

// A slice count below 1 counts as 1. Without a pool no jobs are made, and runSlices goes through
// the slices one after the other on the calling thread.
DiscRenderer::DiscRenderer(juce::ThreadPool* p, int s) : pool(p), slices(std::max(s, 1))
{
    for (int k = 0; k < 256; ++k)
    {
        // Bins are sampled at their centres, (k + 0.5) / 256 of a turn. setUpPolar's half-bin
        // shift and buildDisplacement's kk use the same convention and have to change together
        // with this.
        binCos[(size_t)k] = std::cos(twoPi * ((k + 0.5) / 256.0));
        binSin[(size_t)k] = std::sin(twoPi * ((k + 0.5) / 256.0));
    }
    followVectorSwitch();
    // Enough jobs that one that has signalled but is still being retired by its thread is never reused.
    if (pool != nullptr)
        for (int i = 0; i < 3 * slices; ++i)
            jobs.push_back(std::make_unique<SliceJob>(*this));
}

// The jobs hold a reference to this object, so they must have left the pool before the members go.
// The timeout of -1 waits without limit.
DiscRenderer::~DiscRenderer()
{
    // Every range has finished before render returns; a pool thread may still be retiring a job object.
    if (pool != nullptr)
        for (auto& job : jobs)
            pool->waitForJobToFinish(job.get(), -1);
}

// Forgets the scale and the size, so the next prepare sees a change of size, which drops the
// backdrop and has the polar tables made from the new art. Until then size is 0 and setBackdrop
// takes nothing. With an invalid image render keeps returning false.
void DiscRenderer::setArt(const juce::Image& discArt)
{
    art = discArt.isValid() ? discArt.convertedToFormat(juce::Image::ARGB) : juce::Image();
    lastScale = -1.0f;
    size = 0;
    scaled = picture = juce::Image();
    rendered = false;
}

// Takes effect only if under matches the current size and is opaque throughout; otherwise the disc
// is left without a backdrop. above is used only together with an accepted backdrop, and one of
// the wrong size is left out while the backdrop stays.
void DiscRenderer::setBackdrop(const juce::Image& under, const juce::Image& above)
{
    const bool had = !backdrop.empty();
    backdrop.clear();
    overlay.clear();
    overlayRuns.clear();
    pictureHasDisc = false; // the next render draws the rest of the disc's square afresh
    if (renderedOverBackdrop)
        rendered = renderedOverBackdrop = false;
    const auto take = [&]
    {
        if (!under.isValid() || size == 0 || under.getWidth() != size || under.getHeight() != size)
            return;
        const juce::Image::BitmapData data(under, juce::Image::BitmapData::readOnly);
        // Filled aside and moved into place at the end, so a see-through pixel found halfway
        // leaves backdrop empty, which is the mark for having none.
        std::vector<std::uint32_t> pixels((size_t)size * (size_t)size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto c = data.getPixelColour(x, y);
                if (c.getAlpha() != 255)
                    return; // a see-through backdrop would be blended twice where the disc is see-through
                pixels[(size_t)y * (size_t)size + (size_t)x] = c.getPixelARGB().getNativeARGB();
            }
        backdrop = std::move(pixels);
    };
    take();
    if (!backdrop.empty() && above.isValid() && above.getWidth() == size && above.getHeight() == size)
    {
        const auto pixels = above.convertedToFormat(juce::Image::ARGB);
        const juce::Image::BitmapData data(pixels, juce::Image::BitmapData::readOnly);
        overlay.assign((size_t)size * (size_t)size, 0);
        overlayRuns.assign((size_t)size, {0, 0});
        for (int y = 0; y < size; ++y)
        {
            // The half-open span from the row's first to its last pixel that is not zero; equal
            // ends mean an empty row. Pixels at 5 and 9 give {5, 6} and then {5, 10}. Zero pixels
            // in between are harmless, since over leaves the destination unchanged for them.
            auto& run = overlayRuns[(size_t)y];
            for (int x = 0; x < size; ++x)
            {
                const auto p = *(const std::uint32_t*)data.getPixelPointer(x, y); // premultiplied
                overlay[(size_t)y * (size_t)size + (size_t)x] = p;
                if (p != 0)
                    run = run[0] == run[1] ? std::array<std::int32_t, 2>{x, x + 1}
                                           : std::array<std::int32_t, 2>{run[0], x + 1};
            }
        }
    }
    // Gaining or losing the backdrop changes the picture's pixel format, so it needs a new image.
    // Swapping one backdrop for another keeps the image and just has it redrawn.
    if (had != !backdrop.empty() && size > 0)
        makePicture();
}

// Over a backdrop the result is opaque: the rows are composed in outputPixels and packed into an
// RGB picture. Otherwise they go straight into an ARGB picture, and the empty outputPixels tells
// render so. The RGB image need not be cleared because the first render writes its whole rows,
// pictureHasDisc being false.
void DiscRenderer::makePicture()
{
    const bool opaque = !backdrop.empty();
    picture = juce::Image(opaque ? juce::Image::RGB : juce::Image::ARGB, size, size, !opaque,
                          juce::SoftwareImageType());
    if (opaque)
        outputPixels.assign((size_t)size * (size_t)size, 0);
    else
        outputPixels = {};
    rendered = renderedOverBackdrop = pictureHasDisc = false;
}

// Brings the scaled art, the picture and the size in line with the scale, and returns early when
// nothing has changed. A scale that is not finite counts as 1, and the rest are held to 0.25..4.
void DiscRenderer::prepare(float scale)
{
    if (!std::isfinite(scale))
        scale = 1.0f;
    scale = std::clamp(scale, 0.25f, 4.0f);
    if (std::abs(scale - lastScale) <= 1e-6f && scaled.isValid())
        return;
    lastScale = scale;
    if (!art.isValid() || art.getWidth() < 2)
        return;

    // The disc is half the art's width at scale 1. Rounding to whole pixels shifts the true scale
    // a little, and later code uses effectiveScale for that reason: width 601 at scale 1 gives 301
    // pixels and 301 / 300.5 = 1.0017 pixels per unit.
    const int width = art.getWidth();
    const int newSize = std::max(1, (int)std::lround(width * scale / 2.0));
    scaled = newSize == width && art.getHeight() == width
                 ? art
                 : art.rescaled(newSize, newSize, juce::Graphics::highResamplingQuality)
                       .convertedToFormat(juce::Image::ARGB);
    // A slightly different scale can round to the same size. The backdrop, the ring tables and the
    // polar copy then still fit and are kept; only the map and the blurred copy are marked as out
    // of date.
    const bool sizeChanged = newSize != size;
    if (sizeChanged)
    {
        backdrop.clear();
        overlay.clear();
        overlayRuns.clear();
        renderedOverBackdrop = false;
    }
    size = newSize;
    effectiveScale = (float)size / ((float)width / 2.0f);
    makePicture();

    // A tightly packed copy of the scaled art, size pixels to the row, so the sampling code can
    // use size as its stride whatever the image's own line stride is.
    disc.assign((size_t)size * (size_t)size, 0);
    {
        const juce::Image::BitmapData data(scaled, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < size; ++y)
            std::memcpy(disc.data() + (size_t)y * (size_t)size, data.getLinePointer(y), (size_t)size * 4);
    }
    if (sizeChanged)
        polarReady = false; // made by the first render at this size: painting the plain disc needs none
    else
    {
        mapExists = false;
        std::fill(map.begin(), map.end(), 0.0f);
        blurredFor = -1.0;
    }
}

// Builds everything that depends on the size and the art but not on the frame: the list of ring
// pixels with their map and angle positions, the same data as flat arrays for the vector paths,
// the groove noise, the polar copy and the buffers. Ring pixels are listed row by row, and
// rowStart holds size + 1 entries so that the end of a row is the start of the next.
void DiscRenderer::setUpPolar()
{
    const float s = effectiveScale;
    ringPixels.clear();
    rowStart.assign((size_t)size + 1, 0);
    rowRuns.assign((size_t)size, {0, 0, 0, 0});
    for (int row = 0; row < size; ++row)
    {
        rowStart[(size_t)row] = (int)ringPixels.size();
        const double y = (row + 0.5) / s - centre;
        for (int column = 0; column < size; ++column)
        {
            const double x = (column + 0.5) / s - centre;
            const double rho = std::sqrt(x * x + y * y);
            if (rho < innerEdge || rho > outerEdge)
                continue;
            const double a = frac(std::atan2(y, x) / twoPi);
            // The shift by half a bin can make ap negative, so the bin is wrapped. Angle 0 gives
            // ap = -0.5, floor -1, bin 255 and fraction 128: halfway between bin 255 and bin 0.
            const double ap = a * 256.0 - 0.5, af = std::floor(ap);
            // The inverse of mapRow's row centres, 64 + (t + 0.5) * 118 / 64. Radius 123 gives 59
            // / 118 * 64 - 0.5 = 31.5, so row 31 and fraction 128. The clamp at 62.999 leaves a
            // next row to blend with.
            const double rp = std::clamp((rho - 64.0) / 118.0 * 64.0 - 0.5, 0.0, 62.999), rf = std::floor(rp);
            RingPixel p{};
            p.column = (std::uint16_t)column;
            p.angleBin = (std::uint8_t)(((int)af % 256 + 256) % 256);
            p.angleFraction = (std::uint8_t)std::min((int)(256.0 * (ap - af)), 255);
            p.radiusBin = (std::uint8_t)rf;
            p.radiusFraction = (std::uint8_t)std::min((int)(256.0 * (rp - rf)), 255);
            p.angle = (float)a;
            p.radius = (float)rho;
            // A row crosses the ring in one piece or in two, left and right of the hole, stored as
            // two half-open runs. Columns 10 to 12 give {10, 13, 13, 13}, the second run being
            // empty; then column 40 gives {10, 13, 40, 41} and column 41 {10, 13, 40, 42}.
            // finishRow blends and packs by these runs.
            auto& runs = rowRuns[(size_t)row];
            if (ringPixels.size() == (size_t)rowStart[(size_t)row]) // the row's first
                runs = {column, column + 1, column + 1, column + 1};
            else if (column == runs[1] && runs[2] == runs[1])
                runs[1] = runs[2] = runs[3] = column + 1;
            else if (column == runs[3])
                runs[3] = column + 1;
            else
                runs[2] = column, runs[3] = column + 1;
            ringPixels.push_back(p);
        }
    }
    rowStart[(size_t)size] = (int)ringPixels.size();
    innermost = ringPixels.empty() ? 0.0f
                                   : std::min_element(ringPixels.begin(), ringPixels.end(),
                                                      [](const RingPixel& a, const RingPixel& b)
                                                      { return a.radius < b.radius; })
                                         ->radius;
    const size_t count = ringPixels.size();
    for (auto* v :
         {&tables.column, &tables.angle, &tables.radius, &tables.radiusFraction, &tables.angleFraction})
        v->resize(count);
    for (auto* v : {&tables.columnIndex, &tables.map00, &tables.map01, &tables.map10, &tables.map11})
        v->resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& p = ringPixels[i];
        // The neighbouring angle wraps round the circle, while the neighbouring row stops at the
        // last one. The offsets below count floats, four to a map entry: row 2 and bin 255 give
        // map00 = (512 + 255) * 4 = 3068 and, with the next bin 0, map01 = 2048.
        const int r0 = p.radiusBin, r1 = std::min(r0 + 1, 63), a0 = p.angleBin, a1 = (a0 + 1) & 255;
        tables.column[i] = (float)p.column;
        tables.columnIndex[i] = p.column;
        tables.angle[i] = p.angle;
        tables.radius[i] = p.radius;
        tables.radiusFraction[i] = (float)p.radiusFraction * (1.0f / 256.0f);
        tables.angleFraction[i] = (float)p.angleFraction * (1.0f / 256.0f);
        tables.map00[i] = (r0 * 256 + a0) * 4;
        tables.map01[i] = (r0 * 256 + a1) * 4;
        tables.map10[i] = (r1 * 256 + a0) * 4;
        tables.map11[i] = (r1 * 256 + a1) * 4;
    }

    // Table from sRGB bytes to linear light, so that the blur averages light and not encoded
    // values. Byte 128 becomes about 0.216.
    for (int i = 0; i < 256; ++i)
    {
        const double v = i / 255.0;
        decode[(size_t)i] = (float)(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }

    // One polar row per output pixel of radius. The angle count must be a power of two, since the
    // output masks angles with n - 1, and a multiple of 4 for packFour; doubling from 256 gives
    // both. At 1 pixel per unit this makes 118 rows and 1024 angles.
    polarRows = std::max((int)std::ceil(115.6 * s) + 2, 2);
    polarAngles = 256;
    while (polarAngles < 548.5221 * s)
        polarAngles *= 2;

    // Groove noise: a fixed random sequence, smoothed over about a unit and normalised.
    std::vector<float> raw((size_t)polarRows);
    std::uint32_t state = 12345;
    for (auto& v : raw)
    {
        // The unsigned arithmetic wraps round by design, and the fixed start gives the same
        // sequence every time. The top 24 bits are scaled to -1..1.
        state = state * 1664525u + 1013904223u;
        v = (float)((state >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0);
    }
    // Half the width of the averaging window in rows, at least 1. At the first and last rows the
    // window is cut short, so the sum is divided by the n rows it really held.
    const int reach = std::max((int)std::lround(1.2 * s), 1);
    noise.assign((size_t)polarRows, 0.0f);
    double squares = 0.0;
    for (int j = 0; j < polarRows; ++j)
    {
        double sum = 0.0;
        int n = 0;
        for (int o = std::max(0, j - reach); o <= std::min(polarRows - 1, j + reach); ++o, ++n)
            sum += raw[(size_t)o];
        noise[(size_t)j] = (float)(sum / n);
        squares += noise[(size_t)j] * noise[(size_t)j];
    }
    // The small addend keeps the division defined if the noise were all zero. The clamp at 1.5
    // bounds what the noise can do to streak length and gain in the blur.
    const double rms = std::sqrt(squares / polarRows) + 1e-6;
    for (auto& v : noise)
        v = (float)std::clamp(v / rms, -1.5, 1.5);

    // The polar copy: linear colour, unpremultiplied, per row of radius and column of angle.
    polar.assign((size_t)polarRows * (size_t)polarAngles * 4, 0.0f);
    const float limit = (float)size - 1.001f;
    for (int j = 0; j < polarRows; ++j)
    {
        const double radius = innerEdge + j / (double)s;
        float* out = polar.data() + (size_t)j * (size_t)polarAngles * 4;
        for (int k = 0; k < polarAngles; ++k)
        {
            const double a = twoPi * (k + 0.5) / polarAngles;
            const float x = std::clamp((float)((std::cos(a) * radius + centre) * s - 0.5), 0.0f, limit);
            const float y = std::clamp((float)((std::sin(a) * radius + centre) * s - 0.5), 0.0f, limit);
            const std::uint32_t p = bilinear(disc.data(), size, x, y);
            const std::uint32_t alpha = p >> 24;
            float* o = out + (size_t)k * 4;
            if (alpha > 0)
                for (int ch = 0; ch < 3; ++ch)
                {
                    // Undoes the premultiplication with rounding: 64 at alpha 128 gives (16320 +
                    // 64) / 128 = 128. Pixels with alpha 0 have no colour to recover and keep the
                    // zeros from the assign. Alpha is stored as 0..255 while the colours run 0..1.
                    const std::uint32_t c = (p >> (16 - 8 * ch)) & 0xffu;
                    o[ch] = decode[std::min<std::uint32_t>((c * 255 + alpha / 2) / alpha, 255)];
                }
            o[3] = (float)alpha;
        }
    }

    map.assign(64 * 256 * 4, 0.0f);
    mapExists = false;
    // One column more than there are angles: finishBlurredRow repeats bin 0 there, so the stride
    // of this buffer is polarAngles + 1 everywhere.
    blurred.assign((size_t)polarRows * (size_t)(polarAngles + 1), 0);
    // Room for rowsTogether rows per slice, so that slices running at once work in separate parts.
    scratch.assign((size_t)slices * (size_t)polarAngles * 4 * rowsTogether, 0.0f);
    blurredFor = -1.0;
}

// Table from linear light in 4096 steps to sRGB bytes. The exponent is applied in linear light
// first; above 1 it darkens the middle tones and leaves 0 and full brightness where they are.
void DiscRenderer::buildEncodeTable(double exponent)
{
    for (int i = 0; i < 4096; ++i)
    {
        const double v = std::pow(i / 4095.0, exponent);
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        encode[(size_t)i] = (std::uint8_t)std::clamp((int)std::lround(255.0 * e), 0, 255);
    }
    encodeExponent = exponent;
}

// Does its own path choice and polar setup, so it needs only a size from prepare. blurredFor,
// blurWeight and the encode table must be set before the slices start because every slice reads
// them. The table is left alone while the exponent has moved by less than 0.002.
void DiscRenderer::remakeBlurredCopy(double d)
{
    if (size == 0)
        return;
    followVectorSwitch();
    preparePolar();
    blurredFor = d;
    blurWeight = smoothstep((d - 0.004) / 0.066);
    const double exponent = 1.0 + 0.25 * blurWeight;
    if (std::abs(exponent - encodeExponent) >= 0.002)
        buildEncodeTable(exponent);
    runSlices(Stage::blur, polarRows);
}

// Works out what all 256 bins of a map row share. The envelope is 0 up to radius 70.1, full from
// 91.1 to 144.6 and 0 again from 172.6, so the distortion fades out towards both edges of the
// ring.
DiscRenderer::MapRow DiscRenderer::mapRow(int t) noexcept
{
    MapRow r;
    r.a = 64.0 + (t + 0.5) * 118.0 / 64.0;
    r.envelope = smoothstep((r.a - 70.1) / 21.0) * (1.0 - smoothstep((r.a - 144.6) / 28.0));
    r.out = map.data() + (size_t)t * 256 * 4;
    r.heights = pass.heights + (size_t)t * 256 * 2;
    // Such a row is finished here: it is zeroed, since the map may still hold an earlier frame's
    // values, and the null pointer tells the caller to skip it.
    if (r.envelope <= 0.0)
    {
        std::fill(r.out, r.out + 256 * 4, 0.0f);
        r.out = nullptr;
        return r;
    }
    // An angle in radians that grows with the radius. With strength, light and envelope at 1 and
    // radius 121.85 it is 0.23 * 52.75 / 105.5 = 0.115.
    const double twist = r.envelope * (0.2 * pass.light + 0.03) * pass.strength * (r.a - 69.1) / 105.5;
    r.ct = std::cos(twist);
    r.st = std::sin(twist);
    return r;
}

// Rows firstRow..endRow - 1 of the displacement map, from the pass's inputs.
void DiscRenderer::buildDisplacement(int firstRow, int endRow)
{
    const double f = pass.strength, h = pass.mode, l = pass.light, weight = pass.weight;
    for (int t = firstRow; t < endRow; ++t)
    {
        // The names bind to MapRow's members by their order of declaration, so reordering the
        // members would silently mix up these values.
        const auto [a, envelope, ct, st, row, table] = mapRow(t);
        if (row == nullptr)
            continue;
        for (int k = 0; k < 256; ++k)
        {
            const double kk = (k + 0.5) / 256.0;
            const double c = binCos[(size_t)k], n = binSin[(size_t)k];
            const float* from = table + heightsFrom[(size_t)k];
            const float* to = table + heightsTo[(size_t)k];
            const double w = heightsWeight[(size_t)k];
            const double value = from[0] + (to[0] - from[0]) * w;
            const double slope = from[1] + (to[1] - from[1]) * w;
            const double x = envelope * value, z = envelope * slope;

            // Two distorted positions are worked out for the bin and blended by h. The first
            // shifts the point along the circle by the height value and then turns it by the row's
            // twist; the second pushes it towards the centre and shifts it along the circle by the
            // slope. h = 0 takes the first alone, h = 1 the second.
            const double y1 = a * c + 0.34 * f * x * n, z1 = a * n - 0.34 * f * x * c;
            const double tx = y1 * ct - z1 * st, ty = y1 * st + z1 * ct;
            const double push = 0.12 * f * std::abs(x) + 7.0 * f * l * envelope;
            const double sx = a * c - push * c + 0.55 * f * z * n, sy = a * n - push * n - 0.55 * f * z * c;
            const double x2 = tx + (sx - tx) * h, y2 = ty + (sy - ty) * h;

            // The angle's shift in turns, brought to the short way round. From kk = 0.998 to 0.003
            // the plain difference is -0.995; subtracting its rounded value -1 leaves 0.005.
            // Without this, blending neighbouring bins across the seam would sweep through the
            // whole circle.
            double dTheta = std::atan2(y2, x2) / twoPi - kk;
            dTheta -= std::round(dTheta);
            const double dr = (std::sqrt(x2 * x2 + y2 * y2) - a) * (1.0 + 0.6 * weight) +
                              (0.34 * f * x * (1.0 - h) + 0.55 * f * z * h) * 0.55 * weight;
            // The first two values shift the position at which the sharp disc is sampled, the last
            // two the position in the blurred polar copy. Both output paths here rely on this
            // order.
            float* o = row + (size_t)k * 4;
            o[0] = (float)(x2 - a * c);
            o[1] = (float)(y2 - a * n);
            o[2] = (float)dTheta;
            o[3] = (float)dr;
        }
    }
}

// Rearranges the map's dTheta and dr so that one cell of eight floats holds all that a blend
// between four entries needs: the value here and its step to the next bin, then the same for the
// next row. It has to run after the map stage of the same frame, as it copies from map.
void DiscRenderer::buildCells()
{
    cells.resize(64 * 256 * 8);
    for (int r = 0; r < 64; ++r)
    {
        const float* row = map.data() + (size_t)r * 256 * 4;
        const float* next = map.data() + (size_t)std::min(r + 1, 63) * 256 * 4;
        float* cell = cells.data() + (size_t)r * 256 * 8;
        for (int a = 0; a < 256; ++a, cell += 8)
        {
            const size_t here = (size_t)a * 4 + 2, round = (size_t)((a + 1) & 255) * 4 + 2;
            for (size_t v = 0; v < 2; ++v) // dtheta, dr
            {
                cell[v] = row[here + v];
                cell[2 + v] = row[round + v] - row[here + v];
                cell[4 + v] = next[here + v];
                cell[6 + v] = next[round + v] - next[here + v];
            }
        }
    }
}

// Leaves the costly tables until something needs them. prepare clears polarReady when the size
// changes, and setUpPolar reads the size and scale that prepare has set.
void DiscRenderer::preparePolar()
{
    if (!polarReady)
        setUpPolar();
    polarReady = true;
}

// Returns true if the picture was drawn anew and false if there is no disc or the last picture
// still holds. The order matters: the blur decides the map's weight, the map comes before the
// cells made from it, and both the map and the blurred copy have to be ready before the output
// slices read them.
bool DiscRenderer::render(const Frame& frame, DiscRings& rings)
{
    prepare(frame.scale);
    if (size == 0)
        return false;
    preparePolar();
    followVectorSwitch();

    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const double f =
        frame.active ? std::pow(std::clamp(finite(frame.amountDisplay) / 100.0, 0.0, 1.0), 1.15) : 0.0;
    const double turn = frac(finite(frame.displayAngle));
    // The blur's length as a share of a full turn: speed 1 gives 0.05, and from speed 20 on it
    // stays at 1. Values that are not finite count as 0.
    const double d = std::min(0.05 * std::max(finite(frame.speed), 0.0), 1.0);

    if (!frame.active && d >= 1.0)
    {
        // fullBlurRendered alone is not enough: a new picture or backdrop clears rendered, and
        // then one more frame has to be drawn.
        if (fullBlurRendered && rendered)
            return false; // nothing moves in a fully blurred disc without reflections
        fullBlurRendered = true;
    }
    else
        fullBlurRendered = false;

    if (frame.active)
        rings.buildHeightField();

    const double s = effectiveScale;
    // Compares the blur's arc at the outer edge, in pixels, with 0.8, where the per-pixel share of
    // the blur starts from 0. Below that no pixel would show the blurred copy, so neither it nor
    // the map's weight is needed.
    pass.blurredNow = d * twoPi * s * outerEdge > 0.8;
    bool remake = false;
    if (pass.blurredNow)
    {
        // For example, with a copy for 0.1 and d now 0.1005, the difference of 0.0005 exceeds the
        // allowed 0.0004. The new copy is made for 0.1005 * 1.0039 = 0.10089, which then serves
        // until d passes about 0.1013.
        if (blurredFor > 0.0 && std::abs(d - blurredFor) <= 0.004 * blurredFor)
            pass.blur = blurredFor;
        else
        {
            // A new copy is made a little ahead of the blur's way, still within 0.4 % of it: while the
            // speed glides one copy then serves twice as far.
            const double lead = blurredFor <= 0.0 ? 1.0 : d > blurredFor ? 1.0039 : 1.0 / 1.0039;
            pass.blur = std::min(d * lead, 1.0), remake = true;
        }
    }
    const double weight = pass.blurredNow ? smoothstep((pass.blur - 0.004) / 0.066) : 0.0;

    // The height table's pointer and the values in pass are used only while this is true;
    // otherwise the output leaves the map out altogether.
    mapExists = f > 0.0 && rings.hasHeightTable();
    if (mapExists)
    {
        pass.strength = f;
        pass.mode = std::clamp(finite(frame.modeDisplay), 0.0, 1.0);
        pass.light = std::clamp(finite(frame.slowLight), 0.0, 1.0);
        pass.phase = finite(frame.reflectionPhase);
        pass.weight = weight;
        pass.heights = rings.getHeightTable();
        // Where each angle bin reads the heights: the same for every row.
        for (int k = 0; k < 256; ++k)
        {
            const double kk = (k + 0.5) / 256.0;
            // The table holds pairs of value and slope, hence the factor 2 in the offsets. At
            // phase 0 the position is exactly k with weight 0; half a bin of phase puts bin 0 at
            // -0.5, which reads bins 255 and 0 in equal parts.
            const double pos = frac(kk - pass.phase / twoPi) * 256.0 - 0.5, pf = std::floor(pos);
            const int b0 = ((int)pf % 256 + 256) % 256, b1 = (b0 + 1) % 256;
            heightsFrom[(size_t)k] = 2 * b0;
            heightsTo[(size_t)k] = 2 * b1;
            heightsWeight[(size_t)k] = pos - pf;
        }
        // On this thread alone: handing half of it to the pool (waking a thread and waiting for it) costs
        // more processor time than it takes.
        work(Stage::map, 0, 64, 0);
        if (outputPath == OutputPath::eight && pass.blurredNow)
            buildCells();
    }

    if (remake)
        remakeBlurredCopy(pass.blur);

    pass.turn = turn;
    pass.turning = turn != 0.0;
    pass.cosPhi = std::cos(twoPi * turn);
    pass.sinPhi = std::sin(twoPi * turn);
    {
        // pass.out or pass.rgb points into this mapping while the slices run, so both are cleared
        // before it goes out of scope. pictureHasDisc is set only after all slices have finished,
        // since they read it.
        juce::Image::BitmapData data(picture, juce::Image::BitmapData::writeOnly);
        if (outputPixels.empty())
        {
            pass.out = reinterpret_cast<std::uint32_t*>(data.data);
            pass.outStride = data.lineStride / 4;
            pass.rgb = nullptr;
        }
        else
        {
            pass.out = outputPixels.data();
            pass.outStride = size;
            pass.rgb = data.data;
            pass.rgbStride = data.lineStride;
        }
        runSlices(Stage::output, size);
        pass.out = nullptr;
        pass.rgb = nullptr;
        pictureHasDisc = true;
    }
    rendered = true;
    renderedOverBackdrop = !backdrop.empty();
    return true;
}

void DiscRenderer::runSlices(Stage stage, int rows)
{
    // Rounded up so that the slices cover every row: 10 rows in 4 slices give 0..3, 3..6, 6..9 and
    // 9..10. With fewer rows than slices the last ranges are empty, and work returns at once for
    // them.
    const int per = (rows + slices - 1) / slices;
    const auto range = [&](int i)
    { return std::pair<int, int>(std::min(rows, i * per), std::min(rows, (i + 1) * per)); };
    if (pool == nullptr || slices < 2)
    {
        for (int i = 0; i < slices; ++i)
            work(stage, range(i).first, range(i).second, i);
        return;
    }
    // Both lines must come before the first addJob. A reset afterwards could wipe out a signal
    // already given and leave the wait below hanging, and a count still too low would let an early
    // job signal while others were running.
    finished.reset();
    outstanding.store(slices - 1, std::memory_order_release);
    int next = 0;
    for (int i = 0; i < slices - 1; ++i)
    {
        // A job that a pool thread is still retiring stays out until it has gone.
        while (pool->contains(jobs[(size_t)next].get()))
            if (++next == (int)jobs.size())
            {
                next = 0;
                pool->waitForJobToFinish(jobs[0].get(), -1);
            }
        auto* job = jobs[(size_t)next].get();
        next = (next + 1) % (int)jobs.size();
        // Safe to write here because the loop above has found the job gone from the pool. The
        // false leaves ownership with jobs, so the pool does not delete the object.
        job->set(stage, range(i).first, range(i).second, i);
        pool->addJob(job, false);
    }
    // The calling thread takes the last slice instead of idling and then waits without limit. On
    // return no slice is still running, which lets the callers change the shared state again.
    work(stage, range(slices - 1).first, range(slices - 1).second, slices - 1);
    finished.wait(-1);
}

void DiscRenderer::work(Stage stage, int begin, int end, int slice)
{
    if (begin >= end)
        return;
    if (stage == Stage::map)
    {
        if (mapPath == MapPath::four)
            buildDisplacementFour(begin, end);
        else
            buildDisplacement(begin, end);
    }
    else if (stage == Stage::blur)
        blurRows(begin, end, slice);
    else
        outputRows(begin, end);
}

// Blurs the given polar rows along the circle and encodes them into the blurred copy. It works
// from the polar copy and not from the last result, so repeated calls do not add up blur.
void DiscRenderer::blurRows(int begin, int end, int slice)
{
    const int n = polarAngles;
    const double d0 = blurredFor, m = blurWeight;
    // The blur's length in angle bins, at least 0.25 so that the exponent stays finite. With 1024
    // bins and a blur of 0.05 it is 51.2, and each bin further round counts e = 0.981 times the
    // one before.
    const double spread = std::max(0.25, n * d0);
    const double e = std::exp(-1.0 / spread);
    const __m128 decayBlur = _mm_set1_ps((float)e), share = _mm_set1_ps((float)(1.0 - e));
    const __m128 wrap = _mm_set1_ps((float)(1.0 / (1.0 - std::pow(e, n))));
    const bool streaks = 0.9 * m > 0.0;
    const __m128 pull = _mm_set1_ps((float)(0.9 * m));
    // Interleaved R, G, B, alpha of up to rowsTogether rows.
    float* scratchRows = scratch.data() + (size_t)slice * (size_t)n * 4 * rowsTogether;

    const auto decayOf = [&](int j)
    {
        // The streak length in bins: 0.4 of the blur length, varied by the row's noise and capped
        // at 0.12 of the circle. With 51.2 bins of blur and no noise it is 20.5. The lower bound
        // again keeps the exponent finite.
        const double b = std::min((1.0 + 0.25 * m * noise[(size_t)j]) * 0.4 * spread, 0.12 * n);
        return _mm_set1_ps((float)std::exp(-1.0 / std::max(0.25, b)));
    };
    for (int j0 = begin; j0 < end;)
    {
        // The running sums depend each on the one before: rows side by side keep the processor busy.
        const int count = end - j0 >= rowsTogether ? rowsTogether : 1;
        const float* x[rowsTogether];
        float* y[rowsTogether];
        __m128 decay[rowsTogether];
        for (int g = 0; g < count; ++g)
        {
            x[g] = polar.data() + (size_t)(j0 + g) * (size_t)n * 4;
            y[g] = scratchRows + (size_t)g * (size_t)n * 4;
            decay[g] = decayOf(j0 + g);
        }
        if (count == rowsTogether)
            blurAndStreak<rowsTogether>(x, y, n, decayBlur, share, wrap, streaks, decay, pull);
        else
            blurAndStreak<1>(x, y, n, decayBlur, share, wrap, streaks, decay, pull);
        for (int g = 0; g < count; ++g)
            finishBlurredRow(j0 + g, y[g], streaks);
        j0 += count;
    }
}

// A blurred row's streak gain and saturation and its encoding into the blurred copy.
void DiscRenderer::finishBlurredRow(int j, float* y, bool streaks)
{
    const int n = polarAngles;
    const double m = blurWeight;
    const double noiseHere = noise[(size_t)j];
    float gain = 1.0f, saturate = 1.0f;
    if (streaks)
    {
        gain = (float)(1.0 + 0.06 * m * noiseHere), saturate = (float)(1.0 + 0.5 * m);
        // Runs for the plain path only; for the others packFour applies gain and saturation
        // itself, and doing it here too would apply them twice. Moving a channel away from the
        // luma can bring it below 0, hence the maximum.
        for (int k = 0; outputPath == OutputPath::plain && k < n; ++k)
        {
            float* c = y + 4 * k;
            c[0] *= gain, c[1] *= gain, c[2] *= gain;
            const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = std::max(0.0f, luma + (c[ch] - luma) * saturate);
        }
    }

    std::uint32_t* dst = blurred.data() + (size_t)j * (size_t)(n + 1);
    if (outputPath != OutputPath::plain)
    {
        packFour(y, dst, n, streaks, gain, saturate);
        dst[n] = dst[0];
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        const float* c = y + 4 * k;
        const std::uint32_t alpha = (std::uint32_t)std::clamp(c[3] + 0.5f, 0.0f, 255.0f);
        std::uint32_t pixel = alpha << 24;
        for (int ch = 0; ch < 3; ++ch)
        {
            // Adding 0.5 before truncation rounds to the nearest of the 4096 entries, and the
            // clamp keeps the index within 0..4095. The colour is premultiplied after the
            // encoding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            std::uint32_t v = encode[(size_t)(4095.0f * std::clamp(c[ch], 0.0f, 1.0f) + 0.5f)];
            if (alpha < 255)
                v = (v * alpha + 127) / 255;
            pixel |= v << (16 - 8 * ch);
        }
        dst[k] = pixel;
    }
    dst[n] = dst[0];
}

// One ring pixel with the plain per-pixel code: the reference for the four-at-a-time path.
std::uint32_t DiscRenderer::plainPixel(const RingPixel& p, const RowValues& v) const noexcept
{
    // With no map all four shifts stay 0 and the pixel is just turned. Otherwise the four map
    // entries around the pixel are blended, first along the angle and then along the radius.
    float dx = 0.0f, dy = 0.0f, dTheta = 0.0f, dr = 0.0f;
    if (v.useMap)
    {
        const float* m = v.map;
        const int r0 = p.radiusBin, r1 = std::min(r0 + 1, 63);
        const int a0 = p.angleBin, a1 = (a0 + 1) & 255;
        const __m128 fr = _mm_set1_ps((float)p.radiusFraction * (1.0f / 256.0f));
        const __m128 fa = _mm_set1_ps((float)p.angleFraction * (1.0f / 256.0f));
        const __m128 m00 = _mm_loadu_ps(m + ((size_t)r0 * 256 + (size_t)a0) * 4);
        const __m128 m01 = _mm_loadu_ps(m + ((size_t)r0 * 256 + (size_t)a1) * 4);
        const __m128 m10 = _mm_loadu_ps(m + ((size_t)r1 * 256 + (size_t)a0) * 4);
        const __m128 m11 = _mm_loadu_ps(m + ((size_t)r1 * 256 + (size_t)a1) * 4);
        const __m128 top = _mm_add_ps(m00, _mm_mul_ps(_mm_sub_ps(m01, m00), fa));
        const __m128 bottom = _mm_add_ps(m10, _mm_mul_ps(_mm_sub_ps(m11, m10), fa));
        alignas(16) float d[4];
        _mm_store_ps(d, _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fr)));
        dx = d[0], dy = d[1], dTheta = d[2], dr = d[3];
    }
    // The share of the blurred copy, from the blur's arc in pixels at this radius: 0 up to 0.8
    // pixels, 1 from 2.5. An arc of 1.65 pixels gives a half. Inner pixels can thus stay sharper
    // than outer ones in the same frame.
    const float o = v.blurredNow ? smoothstepf((p.radius * v.blurReach - 0.8f) / 1.7f) : 0.0f;
    std::uint32_t sharp = v.discRow[p.column];
    // An unturned, unbent pixel is copied as it is, which avoids softening it by resampling. A
    // fully blurred pixel skips the read as well, since its sharp value is not used.
    if (o < 1.0f && (v.turning || v.useMap))
    {
        // From pixel centre to units around the disc's centre, then turned backwards to find where
        // in the unturned art this pixel comes from. The final - 0.5 returns from pixel centres to
        // the indices that bilinear expects.
        const float x = ((float)p.column + 0.5f) * v.inverse - (float)centre + dx, y = v.y0 + dy;
        const float sx =
            std::clamp((x * v.cosPhi + y * v.sinPhi + (float)centre) * v.s - 0.5f, 0.0f, v.limit);
        const float sy =
            std::clamp((y * v.cosPhi - x * v.sinPhi + (float)centre) * v.s - 0.5f, 0.0f, v.limit);
        sharp = bilinear(v.disc, size, sx, sy);
    }
    if (o <= 0.0f)
        return sharp;
    const int n = v.n;
    const float ry = std::clamp((p.radius + dr - (float)innerEdge) * v.s, 0.0f, v.rowLimit);
    float ax = p.angle + dTheta - v.turn + 2.0f; // above 0: the turn and dTheta are within 1
    // Keeps the fraction of a turn, scales it to bins and shifts to bin centres; the added n keeps
    // the value positive, so truncation acts as floor. With n = 1024, angle 0.25 and turn 0.5, ax
    // goes from 1.75 to 768 - 0.5 + 1024 = 1791.5. The mask makes that bins 767 and 768 in equal
    // parts.
    ax = (ax - (float)(int)ax) * (float)n - 0.5f + (float)n;
    const int whole = (int)ax;
    const int i0 = whole & (n - 1), i1 = (whole + 1) & (n - 1);
    const int iy = (int)ry;
    const std::uint32_t fx = weight8(ax - (float)whole), fy = weight8(ry - (float)iy);
    const std::uint32_t* b0 = v.blurred + (size_t)iy * (size_t)v.blurredStride;
    const std::uint32_t* b1 = b0 + v.blurredStride;
    const std::uint32_t blur = lerp8(lerp8(b0[i0], b0[i1], fx), lerp8(b1[i0], b1[i1], fx), fy);
    return o >= 1.0f ? blur : lerp8(sharp, blur, (std::uint32_t)(256.0f * o + 0.5f));
}

// The values of this frame that every row shares.
DiscRenderer::RowValues DiscRenderer::rowValues() const noexcept
{
    // Must be called after render has filled pass. discRow and y0 depend on the row and are left
    // to startRow.
    RowValues v{};
    v.s = effectiveScale;
    v.inverse = 1.0f / effectiveScale;
    v.limit = (float)size - 1.001f;
    v.rowLimit = (float)polarRows - 1.001f;
    v.cosPhi = (float)pass.cosPhi;
    v.sinPhi = (float)pass.sinPhi;
    v.turn = (float)pass.turn;
    // Times a radius this is the blur's arc in pixels. It uses pass.blur, the length the copy was
    // made for, and not the frame's own d, so the share matches the copy in use.
    v.blurReach = (float)(twoPi * effectiveScale * pass.blur);
    // The share grows with the radius: where the innermost ring pixel's is 1, all are.
    v.fullyBlurred = pass.blurredNow && !ringPixels.empty() &&
                     smoothstepf((innermost * v.blurReach - 0.8f) / 1.7f) >= 1.0f;
    v.n = polarAngles;
    v.blurredStride = polarAngles + 1;
    v.useMap = mapExists;
    v.blurredNow = pass.blurredNow;
    v.turning = pass.turning;
    v.map = map.data();
    v.disc = disc.data();
    v.blurred = blurred.data();
    return v;
}

// The output row, with the row's values set; the pixels outside the ring area are the scaled disc's, set once
// per scale.
std::uint32_t* DiscRenderer::startRow(int row, RowValues& v) const noexcept
{
    std::uint32_t* out = pass.out + (size_t)row * (size_t)pass.outStride;
    // Until the first render into a new picture or over a new backdrop is done, the whole row is
    // filled, blended over the backdrop if there is one. Later renders overwrite ring pixels alone
    // and rely on the rest still being there.
    if (!pictureHasDisc)
    {
        const std::uint32_t* from = disc.data() + (size_t)row * (size_t)size;
        if (backdrop.empty())
            std::memcpy(out, from, (size_t)size * 4);
        else
        {
            const std::uint32_t* under = backdrop.data() + (size_t)row * (size_t)size;
            for (int x = 0; x < size; ++x)
                out[x] = over(from[x], under[x]);
        }
    }
    v.discRow = disc.data() + (size_t)row * (size_t)size;
    v.y0 = ((float)row + 0.5f) * v.inverse - (float)centre;
    return out;
}

void DiscRenderer::finishRow(std::uint32_t* out, int row) const noexcept
{
    if (backdrop.empty())
        return;
    // The pixels this render wrote: the row's ring pixels, or the whole row the first time (the others keep
    // what they were given then).
    const std::array<std::int32_t, 4> wholeRow{0, size, size, size};
    // Restricting the work to freshly written pixels is needed and not just quicker: blending the
    // overlay again over pixels that already carry it would strengthen it with every frame.
    const auto& runs = pictureHasDisc ? rowRuns[(size_t)row] : wholeRow;
    // Every pixel is opaque but where a ring pixel sampled the disc's see-through parts; an opaque pixel
    // drawn over the backdrop stays as it is, so whole groups of opaque pixels are passed over.
    const std::uint32_t* under = backdrop.data() + (size_t)row * (size_t)size;
    const __m128i opaque = _mm_set1_epi32((int)0xff000000u);
    for (size_t k = 0; k < 4; k += 2)
    {
        int x = runs[k];
        const int end = runs[k + 1];
        for (; x + 4 <= end; x += 4)
        {
            // Tests four alphas at once. If one of them is below 255 all four are blended, which
            // leaves the opaque ones as they are. Over an opaque backdrop the result's alpha is
            // exactly 255: alpha 128 gives 128 + (255 * 128 >> 8) = 128 + 127.
            const __m128i alpha = _mm_and_si128(_mm_loadu_si128((const __m128i*)(out + x)), opaque);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) != 0xffff)
                for (int l = 0; l < 4; ++l)
                    out[x + l] = over(out[x + l], under[x + l]);
        }
        for (; x < end; ++x)
            if (out[x] < 0xff000000u)
                out[x] = over(out[x], under[x]);
        if (!overlay.empty())
        {
            // The overlay goes on after the disc has been blended with the backdrop, since it lies
            // on top of both. The span is cut to the current run, and an empty overlay row has
            // equal ends and does nothing.
            const auto& cover = overlayRuns[(size_t)row];
            const std::uint32_t* above = overlay.data() + (size_t)row * (size_t)size;
            for (int c = std::max(runs[k], cover[0]); c < std::min(end, cover[1]); ++c)
                out[c] = over(above[c], out[c]);
        }
    }
    if (pass.rgb == nullptr)
        return;
    std::uint8_t* to = pass.rgb + (size_t)row * (size_t)pass.rgbStride;
    // The eight-at-a-time packing writes each pixel's bytes in the order blue, green, red, the framework's
    // layout of an RGB pixel wherever it is not red first.
    constexpr bool blueFirst = juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1;
    const auto pack = blueFirst && outputPath == OutputPath::eight ? &packEight : &packPlain;
    // The offsets differ because source pixels are one 32-bit word each while the target holds 3
    // bytes per pixel. Packing comes last, when backdrop and overlay are in.
    for (size_t k = 0; k < 4; k += 2)
        pack(out + runs[k], to + 3 * runs[k], runs[k + 1] - runs[k]);
}

// n opaque premultiplied ARGB pixels into the RGB picture's pixels.
void DiscRenderer::packPlain(const std::uint32_t* from, std::uint8_t* to, int n) noexcept
{
    // setARGB places the channels in the framework's own order for the platform, so this version
    // is right for either byte order.
    auto* pixels = reinterpret_cast<juce::PixelRGB*>(to);
    for (int x = 0; x < n; ++x)
    {
        const std::uint32_t p = from[x];
        pixels[x].setARGB(0xff, (juce::uint8)(p >> 16), (juce::uint8)(p >> 8), (juce::uint8)p);
    }
}

// The streaks' gain and saturation and the encoding of one blurred row, four bins at a time with the same
// arithmetic as the plain per-bin loops in blurRows. n is a multiple of 4.
void DiscRenderer::packFour(float* y, std::uint32_t* dst, int n, bool streaks, float gain,
                            float saturate) const
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 gains = _mm_set1_ps(gain), saturation = _mm_set1_ps(saturate);
    const __m128 steps = _mm_set1_ps(4095.0f), top = _mm_set1_ps(255.0f);
    for (int k = 0; k < n; k += 4)
    {
        __m128 r = _mm_loadu_ps(y + 4 * k), g = _mm_loadu_ps(y + 4 * k + 4);
        __m128 b = _mm_loadu_ps(y + 4 * k + 8), a = _mm_loadu_ps(y + 4 * k + 12);
        // Loaded as four bins of R, G, B, alpha each; after the transpose each register holds one
        // channel of all four bins, so the luma and the saturation need no shuffling.
        _MM_TRANSPOSE4_PS(r, g, b, a);
        if (streaks)
        {
            r = _mm_mul_ps(r, gains), g = _mm_mul_ps(g, gains), b = _mm_mul_ps(b, gains);
            const __m128 luma = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.2126f), r), _mm_mul_ps(_mm_set1_ps(0.7152f), g)),
                _mm_mul_ps(_mm_set1_ps(0.0722f), b));
            r = _mm_max_ps(_mm_add_ps(luma, _mm_mul_ps(_mm_sub_ps(r, luma), saturation)), zero);
            g = _mm_max_ps(_mm_add_ps(luma, _mm_mul_ps(_mm_sub_ps(g, luma), saturation)), zero);
            b = _mm_max_ps(_mm_add_ps(luma, _mm_mul_ps(_mm_sub_ps(b, luma), saturation)), zero);
        }
        // SSE2 cannot look up a table by lane, so the rounded indices go through memory and the
        // encoding and premultiplication are done one bin at a time. The clamps keep the indices
        // within the 4096 entries.
        alignas(16) std::int32_t channels[4][4];
        _mm_store_si128((__m128i*)channels[0],
                        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(steps, clamp4(r, zero, one)), half)));
        _mm_store_si128((__m128i*)channels[1],
                        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(steps, clamp4(g, zero, one)), half)));
        _mm_store_si128((__m128i*)channels[2],
                        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(steps, clamp4(b, zero, one)), half)));
        _mm_store_si128((__m128i*)channels[3], _mm_cvttps_epi32(clamp4(_mm_add_ps(a, half), zero, top)));
        for (int l = 0; l < 4; ++l)
        {
            const std::uint32_t alpha = (std::uint32_t)channels[3][l];
            std::uint32_t pixel = alpha << 24;
            for (int ch = 0; ch < 3; ++ch)
            {
                std::uint32_t v = encode[(size_t)channels[ch][l]];
                if (alpha < 255)
                    v = (v * alpha + 127) / 255;
                pixel |= v << (16 - 8 * ch);
            }
            dst[k + l] = pixel;
        }
    }
}

// Four ring pixels at a time, with the same arithmetic as plainPixel, in the same order, lane by lane; the
// pixels left over at the end of a row go through plainPixel.
void DiscRenderer::outputRows(int begin, int end)
{
    if (outputPath == OutputPath::plain)
    {
        outputRowsPlain(begin, end);
        return;
    }
    if (outputPath == OutputPath::eight)
    {
        outputRowsEight(begin, end);
        return;
    }
    auto v = rowValues();
    const RingTables& t = tables;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 middle = _mm_set1_ps((float)centre), inner = _mm_set1_ps((float)innerEdge);
    const __m128 s = _mm_set1_ps(v.s), inverse = _mm_set1_ps(v.inverse), limit = _mm_set1_ps(v.limit);
    const __m128 rowLimit = _mm_set1_ps(v.rowLimit), cosPhi = _mm_set1_ps(v.cosPhi),
                 sinPhi = _mm_set1_ps(v.sinPhi);
    const __m128 turn = _mm_set1_ps(v.turn), blurReach = _mm_set1_ps(v.blurReach),
                 angles = _mm_set1_ps((float)v.n);
    const __m128i wrap = _mm_set1_epi32(v.n - 1);
    // Neither changes within a frame, so one flag decides for all rows whether the sharp disc has
    // to be resampled or can be copied.
    const bool bends = v.turning || v.useMap;
    const float* m = v.map;

    for (int row = begin; row < end; ++row)
    {
        std::uint32_t* out = startRow(row, v);
        const __m128 y0 = _mm_set1_ps(v.y0);
        int i = rowStart[(size_t)row];
        const int last = rowStart[(size_t)row + 1];
        for (; i + 4 <= last; i += 4)
        {
            __m128 dx = zero, dy = zero, dTheta = zero, dr = zero;
            if (v.useMap)
            {
                __m128 d[4];
                for (int l = 0; l < 4; ++l)
                {
                    const int k = i + l;
                    const __m128 fr = _mm_set1_ps(t.radiusFraction[(size_t)k]);
                    const __m128 fa = _mm_set1_ps(t.angleFraction[(size_t)k]);
                    const __m128 m00 = _mm_loadu_ps(m + t.map00[(size_t)k]);
                    const __m128 m01 = _mm_loadu_ps(m + t.map01[(size_t)k]);
                    const __m128 m10 = _mm_loadu_ps(m + t.map10[(size_t)k]);
                    const __m128 m11 = _mm_loadu_ps(m + t.map11[(size_t)k]);
                    const __m128 top = _mm_add_ps(m00, _mm_mul_ps(_mm_sub_ps(m01, m00), fa));
                    const __m128 bottom = _mm_add_ps(m10, _mm_mul_ps(_mm_sub_ps(m11, m10), fa));
                    d[l] = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fr));
                }
                // Before this d[l] holds dx, dy, dTheta and dr of pixel l; after it d[0] holds dx
                // of all four pixels, and so on.
                _MM_TRANSPOSE4_PS(d[0], d[1], d[2], d[3]);
                dx = d[0], dy = d[1], dTheta = d[2], dr = d[3];
            }
            const __m128 radius = _mm_loadu_ps(t.radius.data() + i);
            __m128 o = zero;
            if (v.blurredNow)
            {
                const __m128 x =
                    clamp4(_mm_div_ps(_mm_sub_ps(_mm_mul_ps(radius, blurReach), _mm_set1_ps(0.8f)),
                                      _mm_set1_ps(1.7f)),
                           zero, one);
                o = _mm_mul_ps(_mm_mul_ps(x, x),
                               _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), x)));
            }
            // One bit per pixel. If no pixel of the group needs the sharp disc, or none the
            // blurred copy, that whole read is skipped; in a mixed group both are read for all
            // four and the weights decide.
            const int belowOne = _mm_movemask_ps(_mm_cmplt_ps(o, one));
            const int aboveZero = _mm_movemask_ps(_mm_cmpgt_ps(o, zero));
            const std::int32_t* columns = t.columnIndex.data() + i;
            // Columns rise within a row, so a difference of 3 means four neighbours, which can be
            // loaded and stored in one go. A group across the hole, such as 11, 12, 40, 41,
            // differs by 30 and is handled pixel by pixel, so the pixels between stay untouched.
            const bool together = columns[3] - columns[0] == 3;

            __m128i sharp = _mm_setzero_si128();
            if (belowOne != 0)
            {
                if (bends)
                {
                    const __m128 x = _mm_add_ps(
                        _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(t.column.data() + i), half), inverse),
                                   middle),
                        dx);
                    const __m128 y = _mm_add_ps(y0, dy);
                    // A rotated position in units from the centre to its clamped place in the scaled disc.
                    const auto source = [&](__m128 rotated) {
                        return clamp4(_mm_sub_ps(_mm_mul_ps(_mm_add_ps(rotated, middle), s), half), zero,
                                      limit);
                    };
                    const __m128 sx = source(_mm_add_ps(_mm_mul_ps(x, cosPhi), _mm_mul_ps(y, sinPhi)));
                    const __m128 sy = source(_mm_sub_ps(_mm_mul_ps(y, cosPhi), _mm_mul_ps(x, sinPhi)));
                    sharp = bilinear4(v.disc, size, sx, sy);
                }
                else
                    sharp = together ? _mm_loadu_si128((const __m128i*)(v.discRow + columns[0]))
                                     : gather4(v.discRow, columns);
            }

            __m128i result = sharp;
            if (aboveZero != 0)
            {
                const __m128 ry =
                    clamp4(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(radius, dr), inner), s), zero, rowLimit);
                // The added 2 keeps the angle positive so that the truncation below works as
                // floor, and the later addition of angles does the same for the bin number. Both
                // mirror plainPixel.
                __m128 ax = _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_loadu_ps(t.angle.data() + i), dTheta), turn),
                                       _mm_set1_ps(2.0f));
                ax = _mm_add_ps(
                    _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(ax, _mm_cvtepi32_ps(_mm_cvttps_epi32(ax))), angles),
                               half),
                    angles);
                const __m128i whole = _mm_cvttps_epi32(ax), iy = _mm_cvttps_epi32(ry);
                const __m128i fx = weight8x4(_mm_sub_ps(ax, _mm_cvtepi32_ps(whole)));
                const __m128i fy = weight8x4(_mm_sub_ps(ry, _mm_cvtepi32_ps(iy)));
                alignas(16) std::int32_t a0[4], a1[4], rows[4], i00[4], i01[4], i10[4], i11[4];
                _mm_store_si128((__m128i*)a0, _mm_and_si128(whole, wrap));
                _mm_store_si128((__m128i*)a1, _mm_and_si128(_mm_add_epi32(whole, _mm_set1_epi32(1)), wrap));
                _mm_store_si128((__m128i*)rows, iy);
                for (int l = 0; l < 4; ++l)
                {
                    // The blurred copy's rows are blurredStride apart, one more than the number of
                    // bins. The clamp of ry to rowLimit guarantees that the row at b1 exists.
                    const int b0 = rows[l] * v.blurredStride, b1 = b0 + v.blurredStride;
                    i00[l] = b0 + a0[l], i01[l] = b0 + a1[l];
                    i10[l] = b1 + a0[l], i11[l] = b1 + a1[l];
                }
                const __m128i blur =
                    lerp8x4(lerp8x4(gather4(v.blurred, i00), gather4(v.blurred, i01), fx),
                            lerp8x4(gather4(v.blurred, i10), gather4(v.blurred, i11), fx), fy);
                if (belowOne == 0)
                    result = blur;
                else
                {
                    // 256 where o reaches 1, the rounded share between, 0 where o is 0.
                    const __m128i share =
                        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(o, _mm_set1_ps(256.0f)), half));
                    const __m128i full = _mm_castps_si128(_mm_cmpge_ps(o, one));
                    const __m128i weight =
                        _mm_or_si128(_mm_and_si128(full, _mm_set1_epi32(256)), _mm_andnot_si128(full, share));
                    result = lerp8x4(sharp, blur, weight);
                }
            }

            if (together)
                _mm_storeu_si128((__m128i*)(out + columns[0]), result);
            else
            {
                alignas(16) std::uint32_t pixels[4];
                _mm_store_si128((__m128i*)pixels, result);
                for (int l = 0; l < 4; ++l)
                    out[columns[l]] = pixels[l];
            }
        }
        // Up to three pixels are left. Loading a full group here would run into the next row's
        // pixels or, in the last row, past the end of the tables.
        for (; i < last; ++i)
            out[ringPixels[(size_t)i].column] = plainPixel(ringPixels[(size_t)i], v);
        finishRow(out, row);
    }
}

// Draws the rows one pixel at a time from ringPixels instead of the flat tables. startRow has to
// come before the pixels because it sets the row's values in v, and finishRow after them because
// it blends and packs what they wrote.
void DiscRenderer::outputRowsPlain(int begin, int end)
{
    auto v = rowValues();
    for (int row = begin; row < end; ++row)
    {
        std::uint32_t* out = startRow(row, v);
        const RingPixel* p = ringPixels.data() + rowStart[(size_t)row];
        const RingPixel* last = ringPixels.data() + rowStart[(size_t)row + 1];
        for (; p != last; ++p)
            out[p->column] = plainPixel(*p, v);
        finishRow(out, row);
    }
}
} // namespace bchw
