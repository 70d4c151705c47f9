// The panel's painting checked on pixels that only the right geometry produces: the art's own frames at
// the places and with the frame numbers the panel's state asks for, the meter, the toggles' layer, the
// version label, and how often the panel repaints.
#include "PanelWindow.h"
#include "funview/Art.h"
#include "funview/IntroOverlay.h"
#include "funview/PanelPainter.h"
#include "funview/TwoWayToggle.h"
#include "support/XServer.h"
#include "ui/Fonts.h"

#include <cmath>

namespace
{
juce::Image render(FunView& panel, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(900.0f * scale), juce::roundToInt(500.0f * scale),
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    panel.paintEntireComponent(g, true);
    return image;
}

// The panel painted only where the clip (panel units) lets it, as a partial repaint of the window does.
juce::Image renderClipped(FunView& panel, float scale, juce::Rectangle<int> clip)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(900.0f * scale), juce::roundToInt(500.0f * scale),
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.reduceClipRegion(clip);
    panel.paintEntireComponent(g, true);
    return image;
}

// How many of the frame's opaque pixels the picture shows unchanged at the given place (pixels).
struct Match
{
    int opaque = 0, equal = 0;
};
Match compare(const juce::Image& picture, const juce::Image& frame, juce::Point<int> at)
{
    Match m;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto f = frame.getPixelAt(x, y);
            if (f.getAlpha() != 255)
                continue;
            ++m.opaque;
            if (picture.getPixelAt(at.x + x, at.y + y).getARGB() == f.getARGB())
                ++m.equal;
        }
    return m;
}

struct Panel
{
    BoomCurlAudioProcessor processor;
    std::unique_ptr<FunView> view;
    double t = 10.0;
    Panel() { processor.prepareToPlay(48000.0, 800); }
    void open()
    {
        view = std::make_unique<FunView>(processor);
        view->setBounds(0, 0, 900, 500);
    }
    void set(const char* id, float plain)
    {
        auto* p = processor.parameters.getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
    void tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            view->tick(t += 1.0 / 60.0, 1.0 / 60.0);
    }
};

bool hasX()
{
    return xServerAnswers();
}
} // namespace

TEST(FunViewPaint, LeverHandleTakesItsFrameAtItsHeight)
{
    const auto art = bchw::Art::shared();
    ASSERT_TRUE(art->lever.isValid());
    struct Row
    {
        float amount;
        int frame;
        float top; // units
    };
    for (const auto& row : {Row{0.0f, 0, 382.5f}, Row{100.0f, 60, 82.5f}})
    {
        SCOPED_TRACE(row.amount);
        Panel p;
        p.set("amount", 100.0f - row.amount); // the display glides from the other end
        p.open();
        p.set("amount", row.amount);
        p.tick(120);
        const auto picture = render(*p.view, 2.0f);
        const juce::Point<int> at(659 * 2, juce::roundToInt(row.top * 2.0f));
        const auto frame = art->lever.getClippedImage(bchw::Art::leverFrameSource(row.frame));
        const auto m = compare(picture, frame, at);
        ASSERT_GT(m.opaque, 100);
        EXPECT_GE(m.equal, m.opaque * 95 / 100) << "frame " << row.frame << " at y " << row.top;
        // Neither the next frame nor the right frame a pixel off would do.
        const int other = 30;
        const auto wrong =
            compare(picture, art->lever.getClippedImage(bchw::Art::leverFrameSource(other)), at);
        EXPECT_LT(wrong.equal, wrong.opaque * 80 / 100);
        const auto shifted = compare(picture, frame, at + juce::Point<int>(0, 2));
        EXPECT_LT(shifted.equal, shifted.opaque * 80 / 100);
    }
}

TEST(FunViewPaint, KnobsDrawTheFrameOfTheirShownValue)
{
    const auto art = bchw::Art::shared();
    struct Row
    {
        int knob;
        float from, to; // normalised: the glide's start and end
        int ticks;      // 0: painted before the first tick
        int frame;
    };
    const Row rows[] = {
        {5, 0.1f, 0.5f, 120, 128}, // a glide that ends on 0.5: round(127.5)
        {5, 0.9f, 0.5f, 120, 128},
        {0, 0.0f, 0.5f, 0, 128}, // before the first tick: the current state, not washed out
        {6, 0.2f, 1.0f, 120, 255},
        {1, 0.7f, 0.0f, 120, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("knob " + std::to_string(row.knob) + " to " + std::to_string(row.to));
        Panel p;
        auto* param = p.processor.parameters.getParameter(panelControlTable[(size_t)row.knob].parameterId);
        p.set("amount", 50.0f);
        param->setValueNotifyingHost(row.from);
        p.open();
        param->setValueNotifyingHost(row.to);
        p.tick(row.ticks);
        if (row.ticks == 0)
            p.view = std::make_unique<FunView>(p.processor), p.view->setBounds(0, 0, 900, 500);
        const auto picture = render(*p.view, 2.0f);
        const auto& sheet = art->knobs[(size_t)row.knob];
        const auto place = sheet.framePlace(row.frame) * 2.0f;
        const auto m = compare(picture, sheet.sheet.getClippedImage(sheet.frameSource(row.frame)),
                               place.getPosition().roundToInt());
        ASSERT_GT(m.opaque, 10);
        EXPECT_GE(m.equal, m.opaque * 95 / 100) << "frame " << row.frame;
        const int other = row.frame == 0 ? 3 : row.frame - 3;
        const auto wrongPlace = sheet.framePlace(other) * 2.0f;
        const auto wrong = compare(picture, sheet.sheet.getClippedImage(sheet.frameSource(other)),
                                   wrongPlace.getPosition().roundToInt());
        EXPECT_LT(wrong.equal, wrong.opaque * 90 / 100) << "frame " << other << " is not shown";
    }
}

TEST(FunViewPaint, MeterRisesAtOnceAndFallsAtItsRate)
{
    struct Row
    {
        float peak;
        float level;
    };
    const Row rows[] = {{1.0f, 22.0f},
                        {0.5f, (20.0f * std::log10(0.5f) + 42.0f) / 42.0f * 22.0f},
                        {std::pow(10.0f, -42.0f / 20.0f), 0.0f},
                        {1.0e-4f, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.peak);
        Panel p;
        p.open();
        p.tick();
        juce::AudioBuffer<float> audio(2, 800);
        juce::MidiBuffer midi;
        audio.clear();
        audio.setSample(0, 100, row.peak);
        p.processor.processBlock(audio, midi);
        p.tick();
        EXPECT_NEAR(FunViewTestAccess::meterLevel(*p.view), row.level, 1.0e-3f) << "at once";
        // Silence from here on: the level falls by e^(-7.67 dt) a frame.
        audio.clear();
        for (int n = 1; n <= 30; ++n)
        {
            audio.clear(); // the block comes back as its output
            p.processor.processBlock(audio, midi);
            p.tick();
            EXPECT_NEAR(FunViewTestAccess::meterLevel(*p.view), row.level * std::exp(-7.67 * n / 60.0),
                        2.0e-3f);
        }
    }

    // The first column's top dot lights with the level and goes out without it.
    Panel p;
    p.open();
    p.tick();
    const auto darkPicture = render(*p.view, 1.0f);
    const auto dark = darkPicture.getPixelAt(600, 462);
    juce::AudioBuffer<float> audio(2, 800);
    juce::MidiBuffer midi;
    audio.clear();
    audio.setSample(1, 3, -1.0f);
    p.processor.processBlock(audio, midi);
    p.tick();
    const auto litPicture = render(*p.view, 1.0f);
    EXPECT_GT(litPicture.getPixelAt(600, 462).getBrightness(), dark.getBrightness() + 0.1f);
    // Above the column's top dot the surface stays as it was.
    EXPECT_EQ(litPicture.getPixelAt(604, 455), darkPicture.getPixelAt(604, 455));
}

namespace
{
// The rows of a picture with any ink, in bands parted by empty rows, top to bottom.
std::vector<juce::Range<int>> inkedBands(const juce::Image& picture)
{
    std::vector<juce::Range<int>> bands;
    for (int y = 0; y < picture.getHeight(); ++y)
    {
        bool inked = false;
        for (int x = 0; x < picture.getWidth() && !inked; ++x)
            inked = picture.getPixelAt(x, y).getAlpha() > 0;
        if (inked && !bands.empty() && bands.back().getEnd() == y)
            bands.back().setEnd(y + 1);
        else if (inked)
            bands.push_back({y, y + 1});
    }
    return bands;
}

// Pixels of an area (panel units at the scale) that differ between two pictures by more than a level.
int differing(const juce::Image& a, const juce::Image& b, juce::Rectangle<float> area, float scale)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection(a.getBounds());
    int count = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            if (std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                          std::abs(p.getBlue() - q.getBlue())}) > 1)
                ++count;
        }
    return count;
}
} // namespace

// The logo's tagline is a few pixels tall at its resting place: there it is left out at every scale, the
// word mark above it drawn as ever; large in the intro it is drawn.
TEST(FunViewPaint, TheLogosTaglineShowsOnlyWhereItCanBeRead)
{
    juce::Image logo;
    {
        PanelWindow window; // the editor hands the panel its embedded word mark
        logo = FunViewTestAccess::logo(window.panel());
    }
    ASSERT_TRUE(logo.isValid());
    const auto bands = inkedBands(logo);
    ASSERT_GE(bands.size(), 2u) << "a word mark and a tagline";
    const auto wordMark = bands.front(), tagline = bands.back();
    // A band of the logo's rows drawn in a logo rectangle (panel units).
    const auto rowsIn = [&](juce::Rectangle<float> where, juce::Range<int> rows)
    {
        const float unit = where.getHeight() / (float)logo.getHeight();
        return juce::Rectangle<float>(where.getX(), where.getY() + unit * (float)rows.getStart(),
                                      where.getWidth(), unit * (float)rows.getLength());
    };

    Panel p;
    p.open();
    p.tick();
    const juce::Rectangle<float> corner(24.0f, 14.0f, 24.0f * logo.getWidth() / logo.getHeight(), 24.0f);
    for (float scale : {0.75f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        p.view->setLogo(logo);
        const auto with = render(*p.view, scale);
        p.view->setLogo({});
        const auto without = render(*p.view, scale);
        EXPECT_GT(differing(with, without, rowsIn(corner, wordMark), scale), 100 * scale * scale)
            << "the word mark is drawn";
        EXPECT_EQ(differing(with, without, rowsIn(corner, tagline).expanded(0.0f, 1.0f), scale), 0)
            << "no specks where the tagline would be";
    }

    // Two seconds into the intro the logo rests large in the middle, its glow over.
    p.view->setLogo(logo);
    p.view->startIntro();
    p.tick(121);
    const auto large = IntroOverlay::placementAt(2.0, (float)logo.getHeight() / (float)logo.getWidth()).logo;
    const auto intro = render(*p.view, 1.0f);
    p.view->setLogo({});
    const auto introWithout = render(*p.view, 1.0f);
    EXPECT_GT(differing(intro, introWithout, rowsIn(large, tagline), 1.0f), 300) << "the tagline is drawn";
}

TEST(FunViewPaint, AFadedToggleIsOneLayer)
{
    // Drawn at 0.35 it must equal the whole switch drawn at full opacity and then faded as one picture:
    // where the labels lie over the thumb, the thumb must not show through them.
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Colour ground(0xffeeefee);
        const auto draw = [&](float opacity)
        {
            TwoWayToggle toggle({10.0f, 10.0f, 180.0f, 30.0f}, "unipolar", "bipolar");
            juce::Image image(juce::Image::ARGB, juce::roundToInt(200 * scale), juce::roundToInt(50 * scale),
                              true);
            juce::Graphics g(image);
            g.fillAll(ground);
            g.addTransform(juce::AffineTransform::scale(scale));
            toggle.draw(g, scale, 0.0f, false, opacity);
            return image;
        };
        const auto full = draw(1.0f), faded = draw(0.35f);
        int worst = 0, differing = 0;
        for (int y = 0; y < full.getHeight(); ++y)
            for (int x = 0; x < full.getWidth(); ++x)
            {
                const auto f = full.getPixelAt(x, y), h = faded.getPixelAt(x, y);
                if (f != ground)
                    ++differing;
                const auto expected = ground.interpolatedWith(f, 0.35f);
                worst = std::max({worst, std::abs(expected.getRed() - h.getRed()),
                                  std::abs(expected.getGreen() - h.getGreen()),
                                  std::abs(expected.getBlue() - h.getBlue())});
            }
        EXPECT_GT(differing, 500);
        EXPECT_LE(worst, 2);
    }
}

TEST(FunViewPaint, VersionLabelAndUpdateLink)
{
    EXPECT_EQ(PanelPainter::versionLabel("1.1.0"), "v1.1");
    EXPECT_EQ(PanelPainter::versionLabel("1.2.3"), "v1.2.3");
    EXPECT_EQ(PanelPainter::versionLabel("1.0"), "v1.0");
    EXPECT_EQ(PanelPainter::versionLabel("2.0.0"), "v2.0");
    EXPECT_EQ(PanelPainter::versionLabel("1.1.0.0"), "v1.1.0.0");

    Panel p;
    p.open();
    bool available = false;
    int clicks = 0;
    p.view->setUpdateStatusSource([&] { return FunView::UpdateStatus{available, available ? 1 : 0}; });
    p.view->setUpdateLinkCallback([&] { ++clicks; });
    p.tick();
    const float w =
        bcui::panelFont(14.0f).getStringWidthFloat(juce::String(juce::CharPointer_UTF8("v1.1 \xc2\xb7 ")));
    const float t = bcui::panelFont(14.0f).getStringWidthFloat("update available");
    EXPECT_EQ(p.view->hitTarget({w + 30.0f, 480.0f}), FunView::hitNothing);
    available = true;
    p.tick();
    EXPECT_EQ(p.view->hitTarget({w + 22.5f, 471.5f}), FunView::hitUpdateLink);
    EXPECT_EQ(p.view->hitTarget({w + t + 41.5f, 494.5f}), FunView::hitUpdateLink);
    EXPECT_EQ(p.view->hitTarget({w + 21.5f, 480.0f}), FunView::hitNothing);
    EXPECT_EQ(p.view->hitTarget({w + t + 42.5f, 480.0f}), FunView::hitNothing);
    // The link's text is drawn in the dark text colour where the label alone leaves the surface.
    const auto with = render(*p.view, 2.0f);
    available = false;
    p.tick();
    const auto without = render(*p.view, 2.0f);
    int darker = 0;
    for (int y = 2 * 475; y < 2 * 495; ++y)
        for (int x = juce::roundToInt(2 * (24 + w)); x < juce::roundToInt(2 * (24 + w + t)); ++x)
            if (with.getPixelAt(x, y).getBrightness() < without.getPixelAt(x, y).getBrightness() - 0.3f)
                ++darker;
    EXPECT_GT(darker, 100);

    // "v1.1" is inked once: every pixel of it as dark with the link as without it, and plainly there.
    const float label = bcui::panelFont(14.0f).getStringWidthFloat("v1.1");
    int inked = 0, darkerWith = 0;
    for (int y = 2 * 475; y < 2 * 495; ++y)
        for (int x = 2 * 24; x < juce::roundToInt(2 * (24 + label)); ++x)
        {
            const float b = without.getPixelAt(x, y).getBrightness();
            inked += b < 0.6f ? 1 : 0;
            darkerWith += with.getPixelAt(x, y).getBrightness() < b - 0.02f ? 1 : 0;
        }
    EXPECT_GT(inked, 60) << "the label is drawn";
    EXPECT_EQ(darkerWith, 0) << "the label is drawn once";
}

TEST(FunViewPaint, EveryAreaRepaintedAloneLooksAsInTheWholePicture)
{
    // A partial repaint starts from whatever the previous drawing left in the context (a faded value text's
    // colour, for one); what it paints must not depend on that.
    struct Row
    {
        float amount;
        bool update;
    };
    for (const auto& row : {Row{0.0f, false}, Row{0.0f, true}, Row{60.0f, true}})
        for (float scale : {1.0f, 2.0f})
        {
            Panel p;
            p.set("amount", row.amount);
            p.set("safety", 1.0f);
            p.open();
            p.view->setUpdateStatusSource([&] { return FunView::UpdateStatus{row.update, 1}; });
            p.tick(120);
            render(*p.view, scale); // hands the disc the background beneath it (see the next test)
            p.tick();
            const auto whole = render(*p.view, scale);
            std::vector<juce::Rectangle<int>> areas{PanelPainter::discArea()};
            for (int i = 0; i < 16; ++i)
                areas.push_back(PanelPainter::areaOf(i));
            for (const auto& area : areas)
            {
                SCOPED_TRACE("amount " + std::to_string(row.amount) + " update " +
                             std::to_string(row.update) + " scale " + std::to_string(scale) + " area " +
                             area.toString().toStdString());
                const auto alone = renderClipped(*p.view, scale, area);
                const auto pixels =
                    (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection(whole.getBounds());
                int differing = 0, worst = 0;
                for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                    for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                    {
                        const auto a = whole.getPixelAt(x, y), b = alone.getPixelAt(x, y);
                        const int d = std::max(
                            {std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                             std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
                        worst = std::max(worst, d);
                        differing += d > 2 ? 1 : 0;
                    }
                EXPECT_EQ(differing, 0) << "worst difference " << worst;
            }
        }
}

// Where the disc's square falls on whole pixels the disc's rendered picture carries the background beneath
// it and the background is not drawn there: the panel must look exactly as with the two drawn one over the
// other (the same frame rendered again without the background). Elsewhere it is always drawn layered.
TEST(FunViewPaint, TheDiscDrawnOverItsBackgroundLooksAsTheTwoLayered)
{
    for (const float scale : {1.0f, 1.5f, 2.0f, 1.25f})
    {
        SCOPED_TRACE(scale);
        Panel p;
        p.set("amount", 70.0f);
        p.open();
        juce::AudioBuffer<float> audio(2, 800);
        juce::MidiBuffer midi;
        juce::Random random(7);
        const auto play = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 800; ++i)
                    audio.setSample(ch, i, 0.6f * (random.nextFloat() - 0.5f) * (i < 200 ? 1.0f : 0.1f));
            p.processor.processBlock(audio, midi);
            p.tick();
        };
        for (int i = 0; i < 60; ++i)
            play();
        auto& renderer = p.view->getDisc().renderer;
        render(*p.view, scale); // the first paint at this scale hands the background over
        play();
        ASSERT_TRUE(renderer.isRendered());
        ASSERT_TRUE(renderer.hasDisplacement()) << "the reflections are bent by the sound";
        if (scale == 1.25f)
        {
            EXPECT_FALSE(renderer.isRenderedOverBackdrop()) << "on half pixels the two are drawn layered";
            continue;
        }
        ASSERT_TRUE(renderer.isRenderedOverBackdrop());
        const auto carried = render(*p.view, scale);

        renderer.setBackdrop({}); // drops the picture drawn over it
        p.view->tick(p.t, 0.0);   // the same frame again
        ASSERT_TRUE(renderer.isRendered());
        ASSERT_FALSE(renderer.isRenderedOverBackdrop());
        const auto layered = render(*p.view, scale);
        int differing = 0;
        for (int y = 0; y < layered.getHeight(); ++y)
            for (int x = 0; x < layered.getWidth(); ++x)
                differing += carried.getPixelAt(x, y) != layered.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

TEST(FunViewPaint, RepaintsSeldomWhenIdleAndEveryFrameWhileAKnobGlides)
{
    ASSERT_TRUE(hasX());
    PanelWindow w;
    auto* peer = w.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    // Ticks and shows what they asked for: the server has each picture before the next tick.
    const auto frames = [&](int n)
    {
        std::vector<std::uint32_t> paints;
        for (int i = 0; i < n; ++i)
        {
            w.tick();
            xinput::settle(8); // the server confirms the last picture it was sent
            peer->performAnyPendingRepaintsNow();
            xinput::settle(8);
            paints.push_back(FunViewTestAccess::paints(w.panel()));
        }
        return paints;
    };
    frames(150); // the last interaction is long past, every glide has landed
    EXPECT_GT(FunViewTestAccess::paints(w.panel()), 0u) << "the window has shown the panel";
    // Nothing left to paint: a few more frames paint nothing at all.
    ASSERT_TRUE(xinput::waitFor(
        [&]
        {
            const auto before = FunViewTestAccess::paints(w.panel());
            return frames(12).back() == before;
        },
        5000));

    // Idle, with the meter flickering just above dark: its first dot takes a different step every frame
    // (and frames 4 to 7 apart differ), yet the panel asks for it at most 12 times a second.
    const auto requestsBefore = FunViewTestAccess::areaRepaints(w.panel());
    const auto paintsBefore = FunViewTestAccess::paints(w.panel());
    for (int i = 0; i < 120; ++i)
    {
        const float step = (float)(i % 4) + 0.1f; // in 1/255 of the dot after this frame's fall
        FunViewTestAccess::setMeterLevel(w.panel(), step / 255.0f * std::exp(7.67f / 60.0f));
        frames(1);
    }
    const auto requests = FunViewTestAccess::areaRepaints(w.panel()) - requestsBefore;
    EXPECT_GE(requests, 18u) << "the meter changed all along";
    EXPECT_LE(requests, 25u) << "two idle seconds";
    EXPECT_LE(FunViewTestAccess::paints(w.panel()) - paintsBefore, 25u);

    w.setPlain("mix", 0.0f); // the knob glides there
    auto last = FunViewTestAccess::paints(w.panel());
    int glidingFrames = 0;
    for (int i = 0; i < 60; ++i)
    {
        const auto paints = frames(1).back();
        if (FunViewTestAccess::shownValue(w.panel(), 5) < 0.01f)
            break; // the glide has all but landed
        ++glidingFrames;
        EXPECT_GT(paints, last) << "frame " << i;
        last = paints;
    }
    EXPECT_GT(glidingFrames, 8);
}

#if BOOMCURL_COUNT_ALLOCATIONS
#include "support/AllocationCounter.h"

TEST(FunViewTick, AllocatesNothingIdleOrWhileGliding)
{
    Panel p;
    p.open();
    p.set("amount", 60.0f);
    p.tick(240); // the value texts, the first paints' work and every glide are behind
    {
        alloc::ScopedCount count;
        p.tick(60);
        EXPECT_EQ(count.allocations(), 0u) << "idle";
    }
    p.set("mix", 0.0f);
    p.set("amount", 10.0f);
    {
        alloc::ScopedCount count;
        p.tick(30);
        EXPECT_EQ(count.allocations(), 0u) << "a knob and the lever gliding";
    }
}
#endif
