// The disc in the real editor of a real processor: drums playing with the wavefold up render and bend it and
// colour the meter; a quiet panel leaves it alone; closing the editor right after frames that used the
// panel's thread pool is safe.
#include "PanelWindow.h"
#include "support/XServer.h"
#include "ui/PluginEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int block = 800; // one frame of audio at 48 kHz

// A simple drum pattern: a kick with a falling pitch every half second, noise hats in between.
void drums(juce::AudioBuffer<float>& buffer, juce::int64 start)
{
    juce::Random noise(start);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double)((start + i) % 24000) / 48000.0;
        const double kick =
            0.8 * std::exp(-t * 14.0) * std::sin(2 * M_PI * (50.0 * t + 8.0 * (1 - std::exp(-t * 30))));
        const double ht = (double)((start + i) % 6000) / 48000.0;
        const double hat = 0.15 * std::exp(-ht * 60.0) * (noise.nextFloat() * 2.0 - 1.0);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, (float)(kick + hat));
    }
}

struct Rig
{
    explicit Rig(float amount)
    {
        processor.setCurrentProgram(1);
        processor.getSession().finishPendingFactoryPreset();
        processor.parameters.getParameter("amount")->setValueNotifyingHost(amount);
        processor.claimIntro();
        processor.prepareToPlay(48000.0, block);
        editor.reset(dynamic_cast<BoomCurlAudioProcessorEditor*>(processor.createEditor()));
        editor->detachFrameClock();
    }
    ~Rig() { editor.reset(); }

    void frames(int n, bool audio = true)
    {
        for (int i = 0; i < n; ++i)
        {
            if (audio)
            {
                drums(buffer, played);
                played += block;
                processor.processBlock(buffer, midi);
            }
            editor->frameTick(t += 1.0 / 60.0);
        }
    }
    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }

    BoomCurlAudioProcessor processor;
    std::unique_ptr<BoomCurlAudioProcessorEditor> editor;
    juce::AudioBuffer<float> buffer{2, block};
    juce::MidiBuffer midi;
    juce::int64 played = 0;
    double t = 0.0;
};
} // namespace

TEST(DiscEditor, DrumsRenderAndBendTheDiscAndColourTheMeter)
{
    ASSERT_TRUE(xServerAnswers());
    Rig rig(0.7f);
    rig.frames(150);
    auto& disc = rig.editor->getPanel().getDisc();
    EXPECT_TRUE(disc.motion.isMoving());
    EXPECT_TRUE(disc.reflectionsActive(70.0));
    EXPECT_TRUE(disc.renderer.isRendered());
    EXPECT_TRUE(disc.renderer.hasDisplacement());
    EXPECT_GT(disc.motion.getTint(), 0.5f);

    // The meter's lit dots take the disc's colours: against the same drums with the wavefold at zero (the
    // same input level, lights untinted), the dots' centres are coloured.
    const auto shot = rig.snapshot();
    Rig plain(0.0f);
    plain.frames(150);
    const auto white = plain.snapshot();
    int lit = 0, coloured = 0;
    for (int i = 0; i < 22; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const int x = juce::roundToInt(600.0f + 8.6f * (float)i + (j % 2 == 1 ? 4.3f : 0.0f));
            const int y = juce::roundToInt(30.0f + 462.0f + 7.0f * (float)j);
            const auto a = shot.getPixelAt(x, y), b = white.getPixelAt(x, y);
            if (b.getBrightness() < 0.5f)
                continue;
            ++lit;
            const int difference =
                std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                          std::abs(a.getBlue() - b.getBlue())});
            coloured += difference > 6;
        }
    EXPECT_GT(lit, 8);
    EXPECT_GT(coloured, lit / 2);

    // The reflections move with the drums: two frames a beat apart differ inside the ring area.
    const auto before = rig.snapshot();
    rig.frames(7);
    const auto after = rig.snapshot();
    int changed = 0;
    for (int y = 30 + 248 - 150; y < 30 + 248 + 150; y += 3)
        for (int x = 450 - 150; x < 450 + 150; x += 3)
            changed += before.getPixelAt(x, y) != after.getPixelAt(x, y);
    EXPECT_GT(changed, 500);
}

TEST(DiscEditor, AQuietPanelLeavesTheDiscAlone)
{
    ASSERT_TRUE(xServerAnswers());
    Rig rig(0.0f);
    rig.frames(60, false);
    auto& disc = rig.editor->getPanel().getDisc();
    EXPECT_FALSE(disc.motion.isMoving());
    EXPECT_FALSE(disc.renderer.isRendered());
    // Drums with the wavefold at zero: the disc stays at rest and unrendered, and the meter white.
    rig.frames(60);
    EXPECT_FALSE(disc.motion.isMoving());
    EXPECT_FALSE(disc.renderer.isRendered());
    EXPECT_EQ(disc.motion.getTint(), 0.0f);
}

TEST(DiscEditor, ClosingRightAfterPooledFramesIsSafe)
{
    ASSERT_TRUE(xServerAnswers());
    for (int i = 0; i < 12; ++i)
    {
        Rig rig(i % 2 == 0 ? 1.0f : 0.5f);
        rig.editor->applyScale(i % 3 == 0 ? 2.0f : 1.0f);
        rig.frames(3 + i);
        // The editor goes with the rig, directly after a frame whose render used the pool.
    }
}

// The panel's tick renders the disc at the drawing scale of the last paint; the first paint at a new scale
// must not show the plain disc in place of the spinning one: the window shows what a renderer prepared at
// the new scale makes of the same frame.
TEST(DiscEditor, TheFirstPaintAtANewScaleShowsTheSpinningDiscRendered)
{
    ASSERT_TRUE(xinput::available());
    for (const float scale : {2.0f, 1.5f})
    {
        SCOPED_TRACE(scale);
        PanelWindow w; // at 1x
        w.processor.prepareToPlay(48000.0, block);
        w.setPlain("amount", 70.0f);
        auto& panel = w.panel();
        auto& disc = panel.getDisc();
        // Beside the panel, a renderer prepared at the new scale and fed the same frames.
        bchw::DiscRenderer expected(nullptr, 1);
        expected.setArt(disc.getArt());
        expected.prepare(scale);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        int rendered = 0;
        for (juce::int64 played = 0; played < 90 * block; played += block)
        {
            drums(buffer, played);
            w.processor.processBlock(buffer, midi);
            w.tick();
            if (!disc.renderer.isRendered())
                continue;
            bchw::DiscRenderer::Frame frame;
            frame.scale = scale;
            frame.amountDisplay = FunViewTestAccess::amountDisplay(panel);
            frame.modeDisplay = FunViewTestAccess::modeDisplay(panel);
            frame.slowLight = disc.motion.getSlowLight();
            frame.reflectionPhase = disc.motion.getReflectionPhase();
            frame.displayAngle = disc.motion.getDisplayAngle();
            frame.speed = disc.motion.getSpeed();
            frame.active = disc.reflectionsActive(frame.amountDisplay);
            auto rings = disc.rings;
            rendered += expected.render(frame, rings) ? 1 : 0;
        }
        ASSERT_GT(rendered, 60);
        ASSERT_TRUE(disc.reflectionsActive(FunViewTestAccess::amountDisplay(panel)));
        const auto painted = FunViewTestAccess::paints(panel);
        ASSERT_TRUE(xinput::waitFor([&] { return FunViewTestAccess::paints(panel) > painted; }));
        ASSERT_TRUE(disc.renderer.isRendered());
        ASSERT_EQ(disc.renderer.getSize(), 368) << "painted at 1x";

        // The new scale's paints, with no tick in between.
        const auto before = FunViewTestAccess::paints(panel);
        w.editor->applyScale(scale);
        ASSERT_TRUE(xinput::waitFor([&] { return FunViewTestAccess::paints(panel) > before; }));
        xinput::settle(60);
        const int size = expected.getSize();
        const auto shown = xinput::grab({w.screen({266.0f, 64.0f}), w.screen({634.0f, 432.0f})});
        ASSERT_EQ(shown.getWidth(), size);
        ASSERT_EQ(shown.getHeight(), size);

        // The ring area, outside the hub: where the rendered picture is opaque the window shows it.
        const auto& plain = expected.getScaledDisc();
        const auto& picture = expected.getRenderedPicture();
        int compared = 0, differing = 0, unlikePlain = 0, worst = 0;
        for (int y = 0; y < size; y += 2)
            for (int x = 0; x < size; x += 2)
            {
                const float s = (float)size / 368.0f;
                const float dx = ((float)x + 0.5f) / s - 184.0f, dy = ((float)y + 0.5f) / s - 184.0f;
                const float r = std::sqrt(dx * dx + dy * dy);
                const auto want = picture.getPixelAt(x, y);
                if (r < 80.0f || r > 172.0f || want.getAlpha() != 255)
                    continue;
                ++compared;
                const auto got = shown.getPixelAt(x, y);
                differing += got.getPixelARGB().getNativeARGB() != want.getPixelARGB().getNativeARGB();
                worst = std::max({worst, std::abs(got.getRed() - want.getRed()),
                                  std::abs(got.getGreen() - want.getGreen()),
                                  std::abs(got.getBlue() - want.getBlue())});
                unlikePlain +=
                    got.getPixelARGB().getNativeARGB() !=
                    plain.getPixelAt(x, y).withAlpha((juce::uint8)255).getPixelARGB().getNativeARGB();
            }
        ASSERT_GT(compared, size * size / 8);
        // The panel's renderer remade its blurred copy for this frame's blur when the new scale came, where
        // the one beside it still uses a copy made for a blur within 0.4 % of it: a few pixels are a step
        // apart, none more.
        EXPECT_LE(worst, 1);
        EXPECT_LT(differing, compared / 100);
        EXPECT_GT(unlikePlain, compared * 9 / 10) << "the plain disc";
    }
}
