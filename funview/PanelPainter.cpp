#include "funview/PanelPainter.h"

#include "funview/Art.h"
#include "funview/FunView.h"
#include "ui/Fonts.h"
#include "ui/SharedVisuals.h"

#include <cmath>

namespace
{
constexpr juce::uint32 surfaceColour = 0xffeeefee, darkText = 0xff17191d, greyText = 0xff62676f;
const juce::Rectangle<float> discBox(450.0f - 184.0f, 248.0f - 184.0f, 368.0f, 368.0f);

juce::Colour towards(juce::Colour from, juce::Colour to, float amount)
{
    return from.interpolatedWith(to, juce::jlimit(0.0f, 1.0f, amount));
}

// A light's colour; white until the disc has given it one.
juce::Colour lightColour(const bchw::DiscMotion& lights, int index)
{
    const auto c = lights.getLightColour(index);
    return c.isTransparent() ? juce::Colours::white : c;
}
} // namespace

PanelPainter::PanelPainter(FunView& v)
    : view(v), art(bchw::Art::shared()), pictures(art, bchw::PanelPictures::rangesOf(v.processor.parameters)),
      modeToggle({360.0f, 462.0f, 180.0f, 30.0f}, "unipolar", "bipolar"),
      phaseToggle({20.0f, 420.0f, 220.0f, 30.0f}, "linear phase", "low latency")
{
    valueTextValues.fill(-1.0f);

    note.set("linear phase recommended for sound design", 9.9825f, 24.0f, 464.0f, PanelTextLine::Align::left);

    // The version label, vertically centred in (24, 475, 200, 20).
    const auto label = versionLabel(JucePlugin_VersionString);
    const auto font = bcui::panelFont(14.0f);
    const float baseline = 475.0f + (20.0f - font.getHeight()) / 2.0f + font.getAscent();
    version.set(label, 14.0f, 24.0f, baseline, PanelTextLine::Align::left);
    versionPrefix.set(label + juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")), 14.0f, 24.0f, baseline,
                      PanelTextLine::Align::left);
    updateLink.set("update available", 14.0f, 24.0f + versionPrefix.getWidth(), baseline,
                   PanelTextLine::Align::left);
}

PanelPainter::~PanelPainter() = default;

juce::String PanelPainter::versionLabel(const juce::String& v)
{
    if (v.endsWith(".0") && v.retainCharacters(".").length() == 2)
        return "v" + v.dropLastCharacters(2);
    return "v" + v;
}

void PanelPainter::logoChanged()
{
    intro.setLogo(view.logo);
}

juce::Rectangle<int> PanelPainter::discArea()
{
    return discBox.getSmallestIntegerContainer();
}

juce::Rectangle<int> PanelPainter::areaOf(int index)
{
    if (index >= 1 && index <= 7)
    {
        const auto& c = panelControlTable[(size_t)index - 1];
        const int cx = (int)c.centreX, cy = (int)c.centreY;
        return c.large ? juce::Rectangle<int>(cx - 73, cy - 73, 330, 146)
                       : juce::Rectangle<int>(560, cy - 30, 292, 60);
    }
    switch (index)
    {
    case 0:
        return {650, 75, 60, 345}; // lever and its shadow
    case 8:
        return {850, 10, 50, 490}; // cable
    case 9:
        return {398, 278, 108, 28}; // amount's value on the hub
    case 10:
        return {593, 455, 199, 35}; // meter
    case 11:
        return {812, 20, 28, 28}; // soft-clip lamp
    case 12:
        return {352, 454, 196, 46}; // mode toggle
    case 13:
        return {12, 412, 236, 46}; // phase toggle
    case 14:
        return {20, 465, 420, 35}; // version and update link
    case 15:
        return {20, 10, 170, 34}; // logo
    default:
        return {};
    }
}

juce::Rectangle<int> PanelPainter::introArea(double d) const
{
    if (!view.logo.isValid() || view.logo.getWidth() <= 0)
        return {};
    const auto logo =
        IntroOverlay::placementAt(d, (float)view.logo.getHeight() / (float)view.logo.getWidth()).logo;
    const auto glow =
        juce::Rectangle<float>(logo.getWidth() * 1.9f, logo.getHeight() + 40.0f).withCentre(logo.getCentre());
    return logo.getUnion(glow).expanded(2.0f).getSmallestIntegerContainer();
}

// ---- per-scale pictures ------------------------------------------------------------------------------

void PanelPainter::prepare(float s)
{
    if (pictures.update(s, bcui::colourGeneration(), view.getWidth(), view.getHeight()))
        discBackdropStale = true;
    if (s == scale && hubTextPicture.isValid())
        return;
    scale = s;

    // "wavefold" around the top of the hub.
    const juce::Rectangle<float> textBox(390.0f, 190.0f, 120.0f, 40.0f);
    hubTextPicture = juce::Image(juce::Image::ARGB, juce::roundToInt(textBox.getWidth() * s),
                                 juce::roundToInt(textBox.getHeight() * s), true);
    {
        juce::Graphics g(hubTextPicture);
        g.addTransform(juce::AffineTransform::translation(-textBox.getX(), -textBox.getY()).scaled(s));
        const auto font = bcui::panelFont(13.915f);
        const juce::String word("wavefold");
        const float radius = 44.6f, gap = 1.4f;
        float total = 0.0f;
        for (int i = 0; i < word.length(); ++i)
            total +=
                font.getStringWidthFloat(word.substring(i, i + 1)) + (i + 1 < word.length() ? gap : 0.0f);
        const float top = -juce::MathConstants<float>::halfPi;
        float along = -total / 2.0f;
        g.setColour(juce::Colour(greyText));
        for (int i = 0; i < word.length(); ++i)
        {
            const auto glyph = word.substring(i, i + 1);
            const float gw = font.getStringWidthFloat(glyph);
            const float angle = top + (along + gw / 2.0f) / radius;
            juce::GlyphArrangement ga;
            ga.addLineOfText(font, glyph, -gw / 2.0f, 0.0f);
            juce::Path path;
            ga.createPath(path);
            path.applyTransform(
                juce::AffineTransform::rotation(angle + juce::MathConstants<float>::halfPi)
                    .translated(450.0f + radius * std::cos(angle), 248.0f + radius * std::sin(angle)));
            g.fillPath(path);
            along += gw + gap;
        }
    }
    prepareLights(s);
}

float PanelPainter::meterBrightness(float level, int column) noexcept
{
    return juce::jlimit(0.0f, 1.0f, level - (float)column) * (0.82f + 0.18f * (float)column / 22.0f);
}

juce::Rectangle<float> PanelPainter::meterColumnArea(int column)
{
    return {600.0f + 8.6f * (float)column - 3.0f, 462.0f - 3.0f, 4.3f + 6.0f, 21.0f + 6.0f};
}

juce::Rectangle<float> PanelPainter::lampArea()
{
    return {815.0f, 23.0f, 22.0f, 22.0f};
}

void PanelPainter::drawMeterColumn(juce::Graphics& g, int column, juce::Colour c, float t)
{
    // At full brightness: the column is drawn with its brightness as opacity.
    const float left = 600.0f + 8.6f * (float)column;
    for (int j = 0; j < 4; ++j)
    {
        const float cx = left + 4.3f * (float)(j % 2), cy = 462.0f + 7.0f * (float)j;
        g.setColour(towards(juce::Colours::white, c, t).withAlpha(0.1f));
        g.fillEllipse(juce::Rectangle<float>(4.6f, 4.6f).withCentre({cx, cy}));
        juce::ColourGradient dot(towards(juce::Colours::white, c, 0.45f * t), cx - 0.2f, cy - 0.3f,
                                 towards(juce::Colour(0xffe2e6ec), c, t).withAlpha(0.9f), cx + 1.25f,
                                 cy - 0.3f, true);
        dot.addColour(0.7, towards(juce::Colours::white, c, 0.75f * t));
        g.setGradientFill(dot);
        g.fillEllipse(juce::Rectangle<float>(2.7f, 2.7f).withCentre({cx, cy}));
    }
}

void PanelPainter::drawLamp(juce::Graphics& g, juce::Colour c, float t)
{
    const auto glowColour = towards(juce::Colours::white, c, t);
    g.setGradientFill(juce::ColourGradient(glowColour.withAlpha((juce::uint8)0x80), 826.0f, 34.0f,
                                           glowColour.withAlpha((juce::uint8)0), 835.0f, 34.0f, true));
    g.fillEllipse(817.0f, 25.0f, 18.0f, 18.0f);
    juce::ColourGradient bulb(towards(juce::Colours::white, c, 0.4f * t), 825.4f, 33.2f,
                              towards(juce::Colour(0xffd6dbe2), c, t), 829.3f, 33.2f, true);
    bulb.addColour(0.6, towards(juce::Colour(0xfff8f9fc), c, 0.75f * t));
    g.setGradientFill(bulb);
    g.fillEllipse(822.4f, 30.4f, 7.2f, 7.2f);
}

// The meter's columns and the lamp are made once per drawing scale; a frame only recolours, in place, the
// lit ones whose colour or tint changed.
void PanelPainter::prepareLights(float s)
{
    for (int i = 0; i < 22; ++i)
        meterColumns[(size_t)i].prepare(meterColumnArea(i), s,
                                        [i](juce::Graphics& g, juce::Colour c, float t)
                                        { drawMeterColumn(g, i, c, t); });
    lamp.prepare(lampArea(), s, &PanelPainter::drawLamp);
}

void PanelPainter::drawDevicePicture(juce::Graphics& g, const juce::Image& picture,
                                     juce::Point<float> topLeft) const
{
    g.setOpacity(1.0f); // a picture takes the alpha of whatever colour was set last
    g.drawImageTransformed(picture, juce::AffineTransform::scale(1.0f / scale).translated(topLeft));
}

// ---- the frame ---------------------------------------------------------------------------------------

void PanelPainter::paint(juce::Graphics& g)
{
    if (view.getWidth() <= 0 || view.getHeight() <= 0)
        return;
    prepare(bchw::PanelPictures::drawingScale(g));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    // 1. The background; not under the disc's rendered picture when that carries it already.
    const bool discCarries = discCarriesBackground(g);
    if (!pictures.background().isValid())
        g.fillAll(juce::Colour(surfaceColour));
    else if (discCarries && g.clipRegionIntersects(discArea()))
    {
        // Around a square a unit inside the disc's (should the panel lie off whole pixels after all, the
        // picture's edge pixels, resampled, still have the background beneath them): above, below, left and
        // right of it, each part of the background drawn alone.
        const auto hole = discArea().reduced(1);
        const juce::Rectangle<int> panel(0, 0, view.getWidth(), view.getHeight());
        const auto [top, below] = std::pair(panel.withBottom(hole.getY()), panel.withTop(hole.getBottom()));
        const auto middle = panel.withTop(hole.getY()).withBottom(hole.getBottom());
        for (const auto& part : {top, below, middle.withRight(hole.getX()), middle.withLeft(hole.getRight())})
            bchw::PanelPictures::drawPart(g, pictures.background(), part);
    }
    else
        bchw::PanelPictures::draw(g, pictures.background());
    // 2.-3. Lever and cable.
    if (g.clipRegionIntersects(areaOf(0)))
        paintLever(g);
    if (g.clipRegionIntersects(areaOf(8)))
        paintCable(g);
    // 4.-6. The disc, its hub and the texts on it.
    if (g.clipRegionIntersects(discArea()))
    {
        paintDisc(g, discCarries);
        paintHubTexts(g);
    }
    // 7. The knobs.
    paintKnobs(g);
    // 8. The logo, unless the intro carries it.
    if (!view.intro.running && view.logo.isValid() && g.clipRegionIntersects(areaOf(15)))
    {
        const float aspect = (float)view.logo.getHeight() / (float)view.logo.getWidth();
        intro.drawLogo(g, {24.0f, 14.0f, 24.0f / aspect, 24.0f}, scale, 1.0f);
    }
    // 9.-10. Meter and lamp.
    if (g.clipRegionIntersects(areaOf(10)))
        paintMeter(g);
    if (g.clipRegionIntersects(areaOf(11)))
        paintLamp(g);
    // 11. The toggles.
    const float on = view.amountOnShown();
    if (g.clipRegionIntersects(modeToggle.getArea()))
        modeToggle.draw(g, scale, view.modeDisplay, FunView::normalised(view.modeParam) > 0.5f,
                        0.35f + 0.65f * on);
    if (g.clipRegionIntersects(phaseToggle.getArea()))
        phaseToggle.draw(g, scale, view.phaseDisplay, FunView::normalised(view.phaseParam) > 0.5f, 1.0f);
    // 12.-13. The note and the version.
    note.draw(g, juce::Colour(greyText));
    if (g.clipRegionIntersects(areaOf(14)))
        paintVersion(g);
    // 14. The intro (its glow is worked out per frame: only when the repaint reaches it).
    if (view.intro.running && g.clipRegionIntersects(introArea(view.intro.elapsed)))
        intro.draw(g, view.intro.elapsed, scale);
}

void PanelPainter::paintLever(juce::Graphics& g)
{
    const float v = juce::jlimit(0.0f, 1.0f, view.amountDisplay / 100.0f);
    const float y = 398.0f - 300.0f * v;
    g.setOpacity(1.0f); // pictures take the alpha of whatever colour was set last
    if (art->leverShadow.isValid())
        g.drawImage(art->leverShadow, bchw::Art::leverShadowPlace(y));
    const int k = juce::jlimit(0, bchw::layout::leverFrames - 1, (int)std::lround(60.0f * v));
    if (art->leverFrame(k).isValid())
    {
        g.drawImage(art->leverFrame(k), {659.0f, y - 15.5f, bchw::layout::leverFrameWidth / 2.0f,
                                         bchw::layout::leverFrameHeight / 2.0f});
    }
}

void PanelPainter::paintCable(juce::Graphics& g)
{
    g.setOpacity(1.0f); // pictures take the alpha of whatever colour was set last
    const auto part = [&](size_t i)
    {
        if (art->cable[i].isValid())
            g.drawImage(art->cable[i], bchw::Art::cablePlace(i));
    };
    // Parts in the art table's order: plug, cord, shadow, loose end.
    if (view.plugged > 0.5f)
    {
        part(2);
        part(1);
        part(0);
    }
    else if (view.hovered == FunView::hitCable)
    {
        g.beginTransparencyLayer(0.38f);
        {
            juce::Graphics::ScopedSaveState save(g);
            g.reduceClipRegion(juce::Rectangle<int>(0, 183, 900, 317));
            part(1);
        }
        part(3);
        g.endTransparencyLayer();
    }
}

// Nothing but the background lies under the disc's square before the disc is drawn (the lever and the cable
// are beside it). Where the square falls on whole pixels, the disc's renderer is handed the background's
// pixels there and draws each rendered picture over them, so that a frame copies one picture into the disc's
// square instead of two. Elsewhere (a drawing scale that puts the panel on half pixels resamples each picture
// on its own) the two are drawn one over the other. Whole pixels are judged from the scale alone: the panel
// sits at (0, 30) in the editor, on whole pixels wherever its square is.
bool PanelPainter::discCarriesBackground(const juce::Graphics& g)
{
    auto& renderer = view.discModel->renderer;
    const auto& background = pictures.background();
    view.discModel->prepare(scale);
    const float twice = 2.0f * scale;
    const float physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto square = (discBox * scale).toNearestInt();
    const bool aligned = background.isValid() && physical == scale && twice == std::round(twice) &&
                         background.scale == scale && square.getWidth() == renderer.getSize() &&
                         square.getHeight() == renderer.getSize() &&
                         background.image.getBounds().contains(square);
    // Handed again when the background was rebuilt or the square's size or alignment changed (a new size
    // drops the renderer's backdrop), not while the renderer keeps what it was handed or refused it.
    const int wanted = aligned ? renderer.getSize() : 0;
    if (discBackdropStale || wanted != discBackdropSize)
    {
        discBackdropStale = false;
        discBackdropSize = wanted;
        view.discModel->setBackdrop(aligned ? background.image.getClippedImage(square) : juce::Image(),
                                    aligned ? hubOver(square) : juce::Image());
    }
    return aligned && renderer.isRenderedOverBackdrop();
}

// The hub picture where it lies in the disc's square (pixels of the square), see-through around it: what the
// panel draws over the disc, for the renderer to draw over each rendered picture.
juce::Image PanelPainter::hubOver(juce::Rectangle<int> square) const
{
    const auto& hub = pictures.hub();
    juce::Image above(juce::Image::ARGB, square.getWidth(), square.getHeight(), true,
                      juce::SoftwareImageType());
    if (hub.isValid())
    {
        juce::Graphics g(above);
        g.drawImageAt(hub.image, (int)std::lround(hub.place.getX() * hub.scale) - square.getX(),
                      (int)std::lround(hub.place.getY() * hub.scale) - square.getY());
    }
    return above;
}

void PanelPainter::paintDisc(juce::Graphics& g, bool carried)
{
    // The disc's art scaled for this drawing scale until it spins or reflects; then its rendered picture,
    // which carries the hub when it carries the background.
    const auto& picture = view.discModel->pictureFor(scale);
    if (picture.isValid())
        drawDevicePicture(g, picture, discBox.getPosition());
    if (!carried)
        bchw::PanelPictures::draw(g, pictures.hub());
}

void PanelPainter::paintHubTexts(juce::Graphics& g)
{
    drawDevicePicture(g, hubTextPicture, {390.0f, 190.0f});
    const float value = FunView::normalised(view.amountParam);
    if (value != amountTextValue && view.amountParam != nullptr)
    {
        amountTextValue = value;
        const auto text = view.amountParam->getCurrentValueAsText();
        const float nominal = 12.5f * PanelTextLine::nominalToHeight;
        const float width = bcui::panelFont(nominal).getStringWidthFloat(text);
        const float height = width > 64.0f ? 64.0f / width * nominal : nominal;
        amountText.set(text, height, 452.0f, 294.0f + 0.5f * 0.727f * 12.5f, PanelTextLine::Align::centre);
    }
    amountText.draw(g, juce::Colour(darkText));
}

void PanelPainter::paintKnobs(juce::Graphics& g)
{
    const float on = view.amountOnShown();
    for (size_t i = 0; i < view.controls.size(); ++i)
    {
        if (!g.clipRegionIntersects(areaOf((int)i + 1)))
            continue;
        const auto& c = view.controls[i];
        const float a = c.large ? 1.0f - on : 0.0f;
        if (a > 0.001f)
            bchw::PanelPictures::draw(g, pictures.washOut(i), a);
        const int frame = juce::jlimit(0, 255, (int)std::lround(255.0f * c.shownValue));
        if (const auto& picture = art->knobs[i].frame(frame); picture.isValid())
        {
            g.setOpacity(1.0f - 0.75f * a);
            g.drawImage(picture, art->knobs[i].framePlace(frame));
            g.setOpacity(1.0f);
        }
        auto* p = view.controlParams[i];
        if (p == nullptr)
            continue;
        const float value = p->getValue();
        if (value != valueTextValues[i])
        {
            valueTextValues[i] = value;
            valueTexts[i].set(p->getCurrentValueAsText(), 13.5f * PanelTextLine::nominalToHeight,
                              c.large ? c.centreX + 76.0f : c.centreX - 54.0f, c.centreY + 16.0f,
                              c.large ? PanelTextLine::Align::left : PanelTextLine::Align::right);
        }
        valueTexts[i].draw(g, c.large ? juce::Colour(greyText).withAlpha(
                                            (juce::uint8)std::lround((0.3f + 0.7f * on) * 255.0f))
                                      : juce::Colour(greyText));
    }
}

void PanelPainter::paintMeter(juce::Graphics& g)
{
    const auto& lights = view.discModel->motion;
    for (int i = 0; i < 22; ++i)
    {
        const float b = meterBrightness(view.meterLevel, i);
        if (b < 0.03f)
            continue;
        auto& column = meterColumns[(size_t)i];
        column.set(lightColour(lights, i), lights.getTint());
        column.draw(g, b);
    }
}

void PanelPainter::paintLamp(juce::Graphics& g)
{
    if (FunView::normalised(view.safetyParam) <= 0.5f)
        return;
    const auto& lights = view.discModel->motion;
    lamp.set(lightColour(lights, bchw::DiscMotion::lampLight), lights.getTint());
    lamp.draw(g, 1.0f);
}

void PanelPainter::paintVersion(juce::Graphics& g)
{
    // With an update the label goes on into " · " and the link; the label is drawn once either way.
    if (!view.updateAvailable)
    {
        version.draw(g, juce::Colour(greyText));
        return;
    }
    const float w = versionPrefix.getWidth(), t = updateLink.getWidth();
    versionPrefix.draw(g, juce::Colour(greyText));
    updateLink.draw(g, juce::Colour(darkText).withAlpha(
                           (juce::uint8)(view.hovered == FunView::hitUpdateLink ? 0xff : 0xeb)));
    const juce::Point<float> centre(w + t + 35.5f, 500.0f - 15.0f);
    g.setColour(juce::Colour(0x4785d7fe));
    g.fillEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre(centre));
    const auto dot = juce::Rectangle<float>(7.0f, 7.0f).withCentre(centre);
    juce::ColourGradient fill(juce::Colour(0xfffdbced), dot.getX(), dot.getY(), juce::Colour(0xff02e1bd),
                              dot.getRight(), dot.getBottom(), false);
    fill.addColour(0.5, juce::Colour(0xff85d7fe));
    g.setGradientFill(fill);
    g.fillEllipse(dot);
}
