#pragma once

#include "funview/DiscRings.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace bchw
{
// Renders the spinning disc: the disc art turned by the display angle, blurred around the circle in
// proportion to the true speed, and with its ring area bent by the sound's height field. The motion blur is
// made in polar coordinates (where a turn is a shift) and only remade when the blur changes noticeably; the
// per-pixel work is table-driven and split into row ranges, all but the last run on a thread pool while the
// calling thread computes the last one and then waits for the others. The result is a square picture of
// P x P pixels, P = round(W * scale / 2) for art W pixels wide, which the panel draws at 368 x 368 units.
class DiscRenderer
{
public:
    // What one frame needs from the panel and the disc's motion.
    struct Frame
    {
        float scale = 1.0f;           // drawing scale (physical pixels per unit)
        double amountDisplay = 0.0;   // 0..100
        double modeDisplay = 0.0;     // 0..1
        double slowLight = 0.0;       // light level
        double reflectionPhase = 0.0; // radians
        double displayAngle = 0.0;    // turns
        double speed = 0.0;           // true speed, turns per second
        bool active = false;          // reflections on, amount above 0.05 and sound present
    };

    // pool may be null: then every range is computed on the calling thread. slices >= 1.
    DiscRenderer(juce::ThreadPool* pool, int slices);
    ~DiscRenderer();

    // The number of row ranges for this machine: the processor cores, 2..4.
    static int slicesForThisMachine();
    // The pool's thread count for this machine: cores - 1, 1..3.
    static int poolThreadsForThisMachine();

    void setArt(const juce::Image& discArt);
    // Makes the scaled disc and the polar set-up for the drawing scale (nothing when unchanged).
    void prepare(float scale);
    // Renders a frame; false when nothing was rendered (no disc art, or the same full blur as last time).
    bool render(const Frame& frame, DiscRings& rings);
    void clearRendered() noexcept { rendered = false; }
    bool isRendered() const noexcept { return rendered; }

    // What lies beneath the disc's square at the current size (size x size pixels, opaque), or an invalid
    // image for nothing. With one, the renders that follow draw the disc over it (as the framework's renderer
    // draws one picture over another), so that the panel can draw the rendered picture alone. With it may
    // come what lies above the disc (size x size ARGB, see-through where nothing is), which each render
    // then draws over the disc the same way. A new size drops both. A rendered picture drawn over an earlier
    // backdrop is dropped with it.
    void setBackdrop(const juce::Image& under, const juce::Image& above = {});
    bool hasBackdrop() const noexcept { return !backdrop.empty(); }
    bool hasOverlay() const noexcept { return !overlay.empty(); }
    // The rendered picture is there and was drawn over the backdrop (and under the overlay).
    bool isRenderedOverBackdrop() const noexcept { return rendered && renderedOverBackdrop; }

    // The picture to draw: the rendered one while rendered, else the scaled disc. The rendered picture is
    // ARGB, or RGB while it is drawn over a backdrop (every pixel is opaque then; the framework copies an
    // RGB picture into an ARGB one without blending it, in about half the time).
    const juce::Image& getPicture() const noexcept { return rendered ? picture : scaled; }
    const juce::Image& getScaledDisc() const noexcept { return scaled; }
    const juce::Image& getRenderedPicture() const noexcept { return picture; }

    // Geometry of the current set-up.
    int getSize() const noexcept { return size; }
    float getEffectiveScale() const noexcept { return effectiveScale; }
    int getPolarRows() const noexcept { return polarRows; }
    int getPolarAngles() const noexcept { return polarAngles; }
    bool hasDisplacement() const noexcept { return mapExists; }
    const std::vector<float>& getDisplacementMap() const noexcept { return map; }
    double getBlurredFor() const noexcept { return blurredFor; }
    // Remakes the blurred polar copy for the blur value d (0..1): a step of render, open for measuring.
    void remakeBlurredCopy(double d);
    // How the output and the blurred copy's encoding are computed: one pixel at a time with the plain code,
    // four at a time, or (output only, where the hot loops take their x86-64-v3 versions) eight at a time.
    // The result is the same bit for bit; the fastest path is the default, the others are open for
    // comparing. The eight-wide output and the four-wide map follow the engine's switch
    // (boomcurl::vector::takeV3, which BOOMCURL_PLAIN_PATHS and vector::forcePlain turn off) at each render:
    // while it is off they fall back to four at a time and to the plain map, and come back when it is on.
    enum class OutputPath
    {
        plain,
        four,
        eight
    };
    static bool canOutputEight() noexcept;
    void setOutputPath(OutputPath path) noexcept;
    OutputPath getOutputPath() const noexcept { return outputPath; }
    // How the displacement map is computed: with the plain code, or (with the x86-64-v3 versions) four angle
    // bins at a time. Every value comes out the same bit for bit: the angle shift dtheta goes through a
    // vector arc tangent of its own, and each lane where that could round to another float than std::atan2
    // is computed again with it (see DiscRendererEight.cpp).
    enum class MapPath
    {
        plain,
        four
    };
    void setMapPath(MapPath path) noexcept;
    MapPath getMapPath() const noexcept { return mapPath; }

private:
    // The disc's geometry in units: its centre from the picture's corner, the ring area's edges.
    static constexpr double centre = 184.0, innerEdge = 59.0, outerEdge = 174.6;
    static constexpr double twoPi = 6.283185307179586;

    struct RingPixel
    {
        std::uint16_t column;
        std::uint8_t radiusBin, radiusFraction, angleBin, angleFraction;
        std::uint16_t unused;
        float angle;  // turns
        float radius; // units
    };
    enum class Stage
    {
        map,
        blur,
        output
    };
    class SliceJob;

    juce::ThreadPool* pool;
    const int slices;
    std::vector<std::unique_ptr<SliceJob>> jobs;
    std::atomic<int> outstanding{0};
    juce::WaitableEvent finished;

    juce::Image art;
    float lastScale = -1.0f;
    int size = 0;
    float effectiveScale = 1.0f;
    juce::Image scaled, picture;
    std::vector<std::uint32_t> disc;     // scaled disc, premultiplied ARGB, size x size
    std::vector<std::uint32_t> backdrop; // beneath the disc, opaque ARGB, size x size; empty for none
    // Above it, premultiplied ARGB, size x size, and per row the columns [begin, end) where it is not
    // see-through; empty for none.
    std::vector<std::uint32_t> overlay;
    std::vector<std::array<std::int32_t, 2>> overlayRuns;
    // The output rows while the picture is RGB (premultiplied ARGB, size x size), packed into it row by row.
    std::vector<std::uint32_t> outputPixels;
    bool rendered = false, fullBlurRendered = false, renderedOverBackdrop = false;
    bool pictureHasDisc = false; // the picture's pixels outside the ring area are set

    bool polarReady = false;
    std::vector<RingPixel> ringPixels;
    std::vector<int> rowStart; // size + 1 offsets into ringPixels
    float innermost = 0.0f;    // the smallest ring pixel radius (units)
    // Per row, the columns its ring pixels cover: two runs [begin, end), the second empty on rows that
    // miss the hole in the middle.
    std::vector<std::array<std::int32_t, 4>> rowRuns;
    // The ring pixels again, one array per value, for reading four at a time.
    struct RingTables
    {
        std::vector<float> column, angle, radius, radiusFraction, angleFraction;
        std::vector<std::int32_t> columnIndex, map00, map01, map10, map11; // offsets into map
    } tables;
    // The paths asked for and the ones taken by this render (the asked ones as far as the switch allows).
    OutputPath chosenOutputPath = OutputPath::eight, outputPath = OutputPath::four;
    MapPath chosenMapPath = MapPath::four, mapPath = MapPath::plain;
    void followVectorSwitch() noexcept;
    std::array<float, 256> decode{};
    int polarRows = 0, polarAngles = 0;
    std::vector<float> noise; // per polar row
    std::vector<float> polar; // rows x angles x (R, G, B linear 0..1, alpha 0..255)
    // rows x (angles + 1), premultiplied ARGB; each row's last pixel repeats its first, so a bin and the
    // next one round the circle are always side by side.
    std::vector<std::uint32_t> blurred;
    std::vector<float> scratch; // per slice: rowsTogether x angles x 4 floats
    std::array<std::uint8_t, 4096> encode{};
    double encodeExponent = -1.0;
    std::vector<float> map; // 64 x 256 x (dx, dy, dtheta, dr)
    // Per cell of the map (radius bin r, angle bin a; with r' the next bin out, clamped, and a' the next one
    // round): dtheta and dr at (r, a), their steps to (r, a'), the same at (r', a) and their steps to (r',
    // a'). What a ring pixel that takes the blurred sample alone reads of the map, in one place, for the
    // output eight pixels at a time; made after the map on the frames that blur.
    std::vector<float> cells;
    void buildCells();
    // cos and sin of the middle of each of the map's 256 angle bins.
    std::array<double, 256> binCos{}, binSin{};
    // This frame's reading of the heights for each of the map's angle bins, turned by the reflection
    // phase: the offsets of the two neighbouring bins' entries in a heights row and the weight of the second.
    std::array<std::int32_t, 256> heightsFrom{}, heightsTo{};
    std::array<double, 256> heightsWeight{};
    bool mapExists = false;
    double blurredFor = -1.0, blurWeight = 0.0;

    // This frame's values for the row ranges.
    struct Pass
    {
        bool blurredNow = false, turning = false;
        // The displacement map's inputs: strength, mode, light, reflection phase, blur weight, heights.
        double strength = 0.0, mode = 0.0, light = 0.0, phase = 0.0, weight = 0.0;
        const float* heights = nullptr;
        double blur = 0.0, turn = 0.0, cosPhi = 1.0, sinPhi = 0.0;
        std::uint32_t* out = nullptr;
        int outStride = 0;
        std::uint8_t* rgb = nullptr; // the RGB picture's pixels, or null while it is ARGB
        int rgbStride = 0;
    } pass;

    void makePicture(); // ARGB, or RGB over a backdrop; nothing rendered in it yet
    void setUpPolar();
    void preparePolar(); // the polar set-up once per size
    void buildEncodeTable(double exponent);
    // A row of the displacement map: its radius (units), envelope and the cos and sin of its twist, where it
    // goes and the row of heights it reads. A row outside the envelope is all zeros: it is set so and has
    // nowhere to go.
    struct MapRow
    {
        double a = 0.0, envelope = 0.0, ct = 1.0, st = 0.0;
        float* out = nullptr;
        const float* heights = nullptr;
    };
    MapRow mapRow(int t) noexcept;
    void buildDisplacement(int firstRow, int endRow);
    void buildDisplacementFour(int firstRow, int endRow); // in DiscRendererEight.cpp
    void runSlices(Stage stage, int rows);
    void work(Stage stage, int begin, int end, int slice);
    void blurRows(int begin, int end, int slice);
    void finishBlurredRow(int row, float* values, bool streaks);
    static constexpr int rowsTogether = 4; // rows of the blurred copy made side by side
    void outputRows(int begin, int end);
    void outputRowsPlain(int begin, int end);
    void outputRowsEight(int begin, int end); // in DiscRendererEight.cpp
    void packFour(float* y, std::uint32_t* dst, int n, bool streaks, float gain, float saturate) const;
    // The values of this frame that every output row shares, and the row's own.
    struct RowValues
    {
        float s, inverse, limit, rowLimit, cosPhi, sinPhi, turn, blurReach, y0;
        int n, blurredStride;
        bool useMap, blurredNow, turning;
        bool fullyBlurred; // every ring pixel's blur share is 1 (that of the innermost is)
        const float* map;
        const std::uint32_t* disc;
        const std::uint32_t* discRow;
        const std::uint32_t* blurred;
    };
    RowValues rowValues() const noexcept;
    // The ring pixels first..last - 1 (at least eight) of a row that takes the blurred sample alone.
    void blurredRowEight(std::uint32_t* out, int first, int last, const RowValues& v) const noexcept;
    std::uint32_t* startRow(int row, RowValues& v) const noexcept;
    // The output row's pixels that are not opaque, drawn over the backdrop (when there is one), and the
    // overlay drawn over them; then, while the picture is RGB, the row's new pixels packed into it.
    void finishRow(std::uint32_t* out, int row) const noexcept;
    static void packPlain(const std::uint32_t* from, std::uint8_t* to, int n) noexcept;
    static void packEight(const std::uint32_t* from, std::uint8_t* to, int n) noexcept; // AVX2
    std::uint32_t plainPixel(const RingPixel& p, const RowValues& v) const noexcept;
};
} // namespace bchw
