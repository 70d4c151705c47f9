// The meter and the soft-clip lamp while the disc spins: their colours change every frame, and painting
// them costs no more allocations than painting them unchanged.
#include "PanelWindow.h"
#include "funview/PanelPainter.h"

#if BOOMCURL_COUNT_ALLOCATIONS
#include "support/AllocationCounter.h"

#include <chrono>
#include <iostream>

namespace
{
// A panel without a window, its processor fed a loud block every frame so that every column is lit.
struct LoudPanel
{
    // Declared before the view, which is built from a reference to it: members are destroyed in
    // reverse order, so the view goes first.
    BoomCurlAudioProcessor processor;
    std::unique_ptr<FunView> view;
    double t = 10.0;
    juce::AudioBuffer<float> audio{2, 800};
    juce::MidiBuffer midi;

    LoudPanel()
    {
        // 800 samples at 48 kHz last 1/60 s, so each block covers the same time as one tick in
        // frame().
        processor.prepareToPlay(48000.0, 800);
        view = std::make_unique<FunView>(processor);
        view->setBounds(0, 0, 900, 500);
        set("amount", 100.0f);
        set("safety", 1.0f);
    }
    // Takes the value in the parameter's own units; the host-facing setter expects 0 to 1, hence
    // the conversion.
    void set(const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    void frame()
    {
        // processBlock works in place, so the buffer still holds the last output. It is cleared
        // before one full-scale sample is written, which gives every frame the same input.
        audio.clear();
        audio.setSample(0, 100, 1.0f);
        processor.processBlock(audio, midi);
        view->tick(t += 1.0 / 60.0, 1.0 / 60.0);
    }
    // Indices 0 to 21 are the meter's columns and 22 is the lamp, the same split that the sprite
    // loop below uses.
    std::array<juce::uint32, 23> colours() const
    {
        std::array<juce::uint32, 23> c{};
        for (int i = 0; i < 23; ++i)
            c[(size_t)i] = view->getDisc().motion.getLightColour(i).getARGB();
        return c;
    }
};

// Paints only the meter's and the lamp's areas.
void paintLights(FunView& view, juce::Graphics& g)
{
    // Restores the clip region on return, so that one Graphics can be painted through repeatedly
    // without its clip shrinking for later calls.
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(PanelPainter::areaOf(10).getUnion(PanelPainter::areaOf(11)));
    view.paintEntireComponent(g, true);
}
} // namespace

// Takes the allocation count of a repaint with nothing changed as the limit, then holds 30 frames
// with moving colours to it, at both scales.
TEST(MeterPaint, ChangingLightColoursCostNoMoreAllocationsThanSteadyOnes)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        LoudPanel p;
        for (int i = 0; i < 120; ++i) // the tint is up, the disc spins
            p.frame();
        // Level 22 means that all 22 columns are lit. With dark columns a colour change might
        // never reach the painting, and the comparison would prove little.
        ASSERT_NEAR(FunViewTestAccess::meterLevel(*p.view), 22.0f, 1.0e-3f);
        ASSERT_GT(p.view->getDisc().motion.getTint(), 0.5f);

        juce::Image canvas(juce::Image::ARGB, juce::roundToInt(900 * scale), juce::roundToInt(500 * scale),
                           true);
        juce::Graphics g(canvas);
        g.addTransform(juce::AffineTransform::scale(scale));
        // This first paint stays outside the count, so that anything allocated only once does not
        // raise the limit.
        paintLights(*p.view, g);
        std::size_t steady = 0;
        {
            alloc::ScopedCount count;
            paintLights(*p.view, g);
            steady = count.allocations();
        }
        int changed = 0;
        double seconds = 0.0;
        for (int n = 0; n < 30; ++n)
        {
            // Colours are taken on both sides of the frame to show that it really changed
            // something. The comparison stops before index 22, so the lamp alone does not count as
            // a change.
            const auto before = p.colours();
            p.frame();
            const auto after = p.colours();
            int columns = 0;
            for (size_t i = 0; i < 22; ++i)
                columns += before[i] != after[i];
            // Adds at most 1 per frame, however many columns differ: this counts frames, not
            // columns.
            changed += columns > 0;
            // Starts after frame(), so allocations by the audio processing and the tick are left
            // out and only the painting is measured.
            alloc::ScopedCount count;
            const auto start = std::chrono::steady_clock::now();
            paintLights(*p.view, g);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LE(count.allocations(), steady) << "frame " << n << " with " << columns << " new colours";
        }
        EXPECT_GE(changed, 20) << "the colours hardly changed: the test shows nothing";
        std::cout << "[ meter+lamp paint at scale " << scale << " ] " << steady
                  << " allocations (JUCE's own), " << seconds / 30.0 * 1.0e6 << " us a frame with new colours"
                  << std::endl;

        // The previous way for comparison: every column and the lamp drawn afresh into a new picture.
        const auto& lights = p.view->getDisc().motion;
        // These figures are only printed for comparison; no expectation depends on them.
        alloc::ScopedCount count;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i <= 22; ++i)
        {
            const auto area = (i < 22 ? PanelPainter::meterColumnArea(i) : PanelPainter::lampArea()) * scale;
            const auto pixels = area.getSmallestIntegerContainer();
            juce::Image sprite(juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
            juce::Graphics sg(sprite);
            // Scales first and then shifts by the scaled area's whole-pixel corner, so that the
            // area lands at the sprite's origin.
            sg.addTransform(
                juce::AffineTransform::scale(scale).translated((float)-pixels.getX(), (float)-pixels.getY()));
            if (i < 22)
                PanelPainter::drawMeterColumn(sg, i, lights.getLightColour(i), lights.getTint());
            else
                PanelPainter::drawLamp(sg, lights.getLightColour(i), lights.getTint());
        }
        std::cout << "[ drawn afresh at scale " << scale << " ] " << count.allocations() << " allocations, "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1.0e6
                  << " us" << std::endl;
    }
}

TEST(MeterPaint, UnlitColumnsColoursDoNotRepaintTheMeter)
{
    // In silence the meter is dark: the spinning disc's changing colours leave its area alone.
    LoudPanel p;
    // One second of loud blocks lights the meter first, so that the silence below has something to
    // let fall.
    for (int i = 0; i < 60; ++i)
        p.frame();
    juce::AudioBuffer<float> quiet(2, 800);
    juce::MidiBuffer midi;
    for (int i = 0; i < 240; ++i) // the level falls to nothing, the disc keeps turning
    {
        quiet.clear();
        p.processor.processBlock(quiet, midi);
        p.view->tick(p.t += 1.0 / 60.0, 1.0 / 60.0);
    }
    ASSERT_LT(FunViewTestAccess::meterLevel(*p.view), 0.02f);
    const auto before = p.colours();
    // The key is taken only once the level is down; taken earlier, the falling meter itself could
    // change it.
    const auto key = FunViewTestAccess::paintedKey(*p.view, 10);
    for (int i = 0; i < 30; ++i)
    {
        quiet.clear();
        p.processor.processBlock(quiet, midi);
        p.view->tick(p.t += 1.0 / 60.0, 1.0 / 60.0);
    }
    // Without this check an unchanged key would mean nothing, as a disc at rest would leave it
    // alone too.
    ASSERT_NE(before, p.colours()) << "the colours should still move with the disc";
    EXPECT_EQ(FunViewTestAccess::paintedKey(*p.view, 10), key);
}
#endif
