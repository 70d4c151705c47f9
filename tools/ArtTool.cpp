// boomcurl-art: the panel art's own steps around the ray tracer.
//   boomcurl-art layout <layout.inc>            the art table as a scene include (positions, frames)
//   boomcurl-art compose <renders> <art>        sheets, shadows, printed legends, disc, word marks, tables
//   boomcurl-art preview <art> <docs>           the background with every sprite at its anchors
//   boomcurl-art pictures <dir> [scale]         the panel's cached pictures as the panel makes them (for a
//   look)
#include "funview/ArtLayout.h"
#include "funview/PanelPictures.h"
#include "plugin/PluginProcessor.h"
#include "ui/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace L = bchw::layout;

namespace
{
[[noreturn]] void fail(const juce::String& message)
{
    std::cerr << "boomcurl-art: " << message << std::endl;
    std::exit(1);
}

juce::Image load(const juce::File& f)
{
    auto image = juce::ImageFileFormat::loadFrom(f);
    if (!image.isValid())
        fail("cannot read " + f.getFullPathName());
    return image.convertedToFormat(juce::Image::ARGB);
}

void save(const juce::Image& image, const juce::File& f)
{
    f.deleteFile();
    juce::FileOutputStream out(f);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
        fail("cannot write " + f.getFullPathName());
}

void expectSize(const juce::Image& image, int w, int h, const juce::String& what)
{
    if (image.getWidth() != w || image.getHeight() != h)
        fail(what + " is " + juce::String(image.getWidth()) + " x " + juce::String(image.getHeight()) +
             ", not " + juce::String(w) + " x " + juce::String(h));
}

// ---- layout ------------------------------------------------------------------------------------
void writeLayout(const juce::File& out)
{
    juce::String s;
    s << "// Written by boomcurl-art from the panel's art table; do not edit.\n";
    const auto array = [&](const char* name, auto value)
    {
        s << "#declare " << name << " = array[7] { ";
        for (size_t k = 0; k < L::knobs.size(); ++k)
            s << (k > 0 ? ", " : "") << value(L::knobs[k]);
        s << " };\n";
    };
    array("KnobX", [](const L::KnobArt& k) { return juce::String(k.cx); });
    array("KnobY", [](const L::KnobArt& k) { return juce::String(k.cy); });
    array("KnobR", [](const L::KnobArt& k)
          { return juce::String(k.large ? L::bodyRadiusLarge : L::bodyRadiusSmall); });
    array("KnobPointerRadius", [](const L::KnobArt& k)
          { return juce::String(k.large ? L::pointerRadiusLarge : L::pointerRadiusSmall); });
    array("FrameW", [](const L::KnobArt& k) { return juce::String(k.frameWidth / 2.0); });
    array("FrameH", [](const L::KnobArt& k) { return juce::String(k.frameHeight / 2.0); });
    for (const char* axis : {"X", "Y"})
    {
        s << "#declare Frame" << axis << " = array[7][256] {\n";
        for (size_t k = 0; k < L::knobs.size(); ++k)
        {
            s << "  { ";
            for (int i = 0; i < L::pointerFrames; ++i)
            {
                const auto p = L::pointerFramePosition(L::knobs[k], i);
                s << (i > 0 ? ", " : "") << juce::String((axis[0] == 'X' ? p.x : p.y) / 2.0);
            }
            s << " }" << (k + 1 < L::knobs.size() ? "," : "") << "\n";
        }
        s << "};\n";
    }
    s << "#declare PointerAngle = array[256] { ";
    for (int i = 0; i < L::pointerFrames; ++i)
        s << (i > 0 ? ", " : "") << juce::String(L::pointerAngle(i), 9);
    s << " };\n";
    s << "#declare LeverX = " << L::leverHandleX << ";\n#declare SlotTop = " << L::leverSlotTop
      << ";\n#declare SlotBottom = " << L::leverSlotBottom << ";\n";
    s << "#declare SocketX = " << L::socketX << ";\n#declare SocketY = " << L::socketY << ";\n";
    s << "#declare LampX = " << L::lampX << ";\n#declare LampY = " << L::lampY << ";\n";
    const auto box = [&](const char* n, L::Box b)
    {
        s << "#declare " << n << "X = " << b.x << ";\n#declare " << n << "Y = " << b.y << ";\n#declare " << n
          << "W = " << b.w << ";\n#declare " << n << "H = " << b.h << ";\n";
    };
    box("Mode", L::modeToggle);
    box("Phase", L::phaseToggle);
    box("Meter", L::meterWindow);
    if (!out.replaceWithText(s))
        fail("cannot write " + out.getFullPathName());
}

// ---- compose -----------------------------------------------------------------------------------
// A shadow caught on a white plane becomes black at the darkness of the shadow.
juce::Image shadowFromCatcher(const juce::Image& caught, float strength)
{
    float lit = 0.0f;
    for (int y = 0; y < caught.getHeight(); ++y)
        for (int x = 0; x < caught.getWidth(); ++x)
            lit = std::max(lit, caught.getPixelAt(x, y).getPerceivedBrightness());
    juce::Image out(juce::Image::ARGB, caught.getWidth(), caught.getHeight(), true);
    for (int y = 0; y < caught.getHeight(); ++y)
        for (int x = 0; x < caught.getWidth(); ++x)
        {
            const float dark =
                lit > 0.0f ? 1.0f - caught.getPixelAt(x, y).getPerceivedBrightness() / lit : 0.0f;
            out.setPixelAt(x, y, juce::Colours::black.withAlpha(juce::jlimit(0.0f, 1.0f, dark * strength)));
        }
    return out;
}

juce::Image sheet(const juce::Array<juce::File>& frames, int w, int h, int columns, const juce::String& what)
{
    const int rows = (frames.size() + columns - 1) / columns;
    juce::Image out(juce::Image::ARGB, w * columns, h * rows, true);
    juce::Graphics g(out);
    for (int i = 0; i < frames.size(); ++i)
    {
        const auto frame = load(frames[i]);
        expectSize(frame, w, h, what + " frame " + juce::String(i));
        g.drawImageAt(frame, (i % columns) * w, (i / columns) * h);
    }
    return out;
}

juce::Array<juce::File> framesOf(const juce::File& dir, const juce::String& pattern, int expected)
{
    auto files = dir.findChildFiles(juce::File::findFiles, false, pattern);
    files.sort();
    if (files.size() != expected)
        fail(juce::String(files.size()) + " files match " + pattern + ", expected " + juce::String(expected));
    return files;
}

void printText(juce::Graphics& g, const juce::String& text, float x, float baseline, float height,
               juce::Colour c, juce::Justification j, bool panelFace = true)
{
    const auto font = panelFace ? bcui::panelFont(height)
                                : juce::Font(bcui::EmbeddedFonts::toolbarTypeface()).withHeight(height);
    g.setFont(font);
    g.setColour(c);
    const float w = font.getStringWidthFloat(text);
    const float left = j == juce::Justification::right     ? x - w
                       : j == juce::Justification::centred ? x - w / 2
                                                           : x;
    g.drawSingleLineText(text, juce::roundToInt(left), juce::roundToInt(baseline));
}

// Legends printed on the front: knob names above their value texts, the lever, lamp and meter captions.
void printLegends(juce::Image& background)
{
    const juce::Colour ink(0xff17191d), grey(0xff62676f);
    juce::Graphics g(background);
    g.addTransform(juce::AffineTransform::scale((float)L::pixelsPerUnit));
    for (const auto& k : L::knobs)
    {
        if (k.large)
            printText(g, k.id, k.cx + 76.0f, k.cy - 5.0f, 10.5f, ink, juce::Justification::left);
        else
            printText(g, k.id, k.cx - 54.0f, k.cy - 5.0f, 9.5f, ink, juce::Justification::right);
    }
    printText(g, "amount", L::leverHandleX, 72.0f, 8.5f, ink, juce::Justification::centred);
    printText(g, "soft clip", L::lampX - 12.0f, L::lampY + 3.0f, 8.0f, ink, juce::Justification::right);
    printText(g, "input", L::meterWindow.x, L::meterWindow.y - 4.5f, 7.5f, grey, juce::Justification::left);
    printText(g, "fold", L::modeToggle.x + L::modeToggle.w / 2.0f, L::modeToggle.y - 5.0f, 7.5f, grey,
              juce::Justification::centred);
    printText(g, "in", L::socketX, L::socketY + 17.0f, 7.0f, grey, juce::Justification::centred);
}

// The compact disc: a mirror-like silver ground that brightens towards two opposite lobes, a narrow
// rainbow streak of diffraction across it, thin printed rings of saturated colour whose hue turns with the
// angle, a clear inner ring and the hole.
juce::Image makeDisc()
{
    const int n = L::discSize;
    const double c = (n - 1) / 2.0, outer = n / 2.0 - 0.5;
    const double twoPi = juce::MathConstants<double>::twoPi;
    juce::Image out(juce::Image::ARGB, n, n, true);
    juce::Image::BitmapData d(out, juce::Image::BitmapData::writeOnly);
    const auto smooth = [](double e0, double e1, double x)
    {
        const double t = juce::jlimit(0.0, 1.0, (x - e0) / (e1 - e0));
        return t * t * (3.0 - 2.0 * t);
    };
    const auto band = [&](double r, double from, double to)
    { return smooth(from - 0.006, from + 0.006, r) * (1.0 - smooth(to - 0.006, to + 0.006, r)); };
    const auto hsv = [](double h, double s, double v, double* rgb)
    {
        const auto col = juce::Colour::fromHSV((float)std::fmod(h + 10.0, 1.0), (float)s, (float)v, 1.0f);
        rgb[0] = col.getFloatRed(), rgb[1] = col.getFloatGreen(), rgb[2] = col.getFloatBlue();
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            double acc[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < 3; ++sy) // 3 x 3 supersampling for clean edges
                for (int sx = 0; sx < 3; ++sx)
                {
                    const double px = x + (sx + 0.5) / 3.0 - 0.5 - c, py = y + (sy + 0.5) / 3.0 - 0.5 - c;
                    const double r = std::sqrt(px * px + py * py) / outer;
                    if (r > 1.0 || r < 0.125)
                        continue;
                    const double a = std::atan2(py, px);
                    const double lobe = std::pow(std::abs(std::cos(a - 2.35)), 8.0);
                    double rgb[3], tint[3];
                    const double silver = 0.78 + 0.17 * lobe + 0.015 * std::sin(r * 160.0);
                    rgb[0] = silver, rgb[1] = silver * 1.005, rgb[2] = silver * 1.02;

                    // Diffraction streak: across the disc at right angles to the light, hue with the radius.
                    const double streak = std::pow(std::abs(std::sin(a - 2.35)), 40.0);
                    hsv(r * 2.2 + 0.1, 0.9, 1.0, tint);
                    for (int ch = 0; ch < 3; ++ch)
                        rgb[ch] += (tint[ch] - rgb[ch]) * 0.7 * streak * smooth(0.32, 0.4, r);

                    // Printed rings: saturated colour, hue turning with the angle.
                    const double print = band(r, 0.42, 0.47) + band(r, 0.58, 0.6) + band(r, 0.7, 0.78) +
                                         band(r, 0.86, 0.88) + band(r, 0.93, 0.955);
                    hsv(a / twoPi * 2.0 + r * 0.8, 0.92, 1.0, tint);
                    for (int ch = 0; ch < 3; ++ch)
                        rgb[ch] += (tint[ch] * (0.82 + 0.18 * lobe) - rgb[ch]) * 0.88 *
                                   juce::jlimit(0.0, 1.0, print);

                    double alpha = 1.0;
                    if (r < 0.33) // clear plastic around the hole
                    {
                        alpha = 0.3 + 0.25 * smooth(0.125, 0.135, r) + 0.45 * smooth(0.31, 0.33, r);
                        for (auto& v : rgb)
                            v = 0.9;
                    }
                    const double rim = smooth(0.988, 1.0, r);
                    for (auto& v : rgb)
                        v *= 1.0 - 0.3 * rim;
                    for (int ch = 0; ch < 3; ++ch)
                        acc[ch] += juce::jlimit(0.0, 1.0, rgb[ch]) * alpha;
                    acc[3] += alpha;
                }
            const double a = acc[3] / 9.0;
            if (a <= 0.0)
                continue;
            auto* p = d.getPixelPointer(x, y); // premultiplied B, G, R, A
            p[3] = (juce::uint8)juce::roundToInt(a * 255.0);
            p[2] = (juce::uint8)juce::roundToInt(acc[0] / 9.0 * 255.0);
            p[1] = (juce::uint8)juce::roundToInt(acc[1] / 9.0 * 255.0);
            p[0] = (juce::uint8)juce::roundToInt(acc[2] / 9.0 * 255.0);
        }
    return out;
}

// A dark word mark on transparency, fitted into the picture with a margin.
juce::Image makeWordMark(int w, int h, const juce::String& word, const juce::String& tagline)
{
    juce::Image out(juce::Image::ARGB, w, h, true);
    juce::Graphics g(out);
    g.setColour(juce::Colour(0xff18181a));
    const float margin = h * 0.06f;
    const float wordShare = tagline.isEmpty() ? 0.78f : 0.62f;
    auto wordFont = bcui::panelFont(h * wordShare);
    const float fit = (w - 2 * margin) / wordFont.getStringWidthFloat(word);
    if (fit < 1.0f)
        wordFont = wordFont.withHeight(wordFont.getHeight() * fit);
    const float ascent = wordFont.getAscent();
    const float total = ascent + (tagline.isEmpty() ? 0.0f : h * 0.22f);
    const float top = (h - total) / 2.0f;
    g.setFont(wordFont);
    g.drawSingleLineText(word, juce::roundToInt(margin), juce::roundToInt(top + ascent * 0.93f));
    if (tagline.isNotEmpty())
    {
        g.setColour(juce::Colour(0xff18181a).withAlpha(0.78f));
        auto tagFont = juce::Font(bcui::EmbeddedFonts::toolbarTypeface()).withHeight(h * 0.155f);
        tagFont.setExtraKerningFactor(0.06f);
        g.setFont(tagFont);
        g.drawSingleLineText(tagline, juce::roundToInt(margin * 1.15f), juce::roundToInt(h - margin * 1.6f));
    }
    return out;
}

void writeTable(const L::KnobArt& k, const juce::File& f)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < L::pointerFrames; ++i)
    {
        const auto p = L::pointerFramePosition(k, i);
        out.writeShort(p.x); // little-endian 16-bit pairs
        out.writeShort(p.y);
    }
    if (!f.replaceWithData(out.getData(), out.getDataSize()))
        fail("cannot write " + f.getFullPathName());
}

void compose(const juce::File& renders, const juce::File& art)
{
    art.createDirectory();
    auto background = load(renders.getChildFile("background.png"));
    expectSize(background, L::backgroundWidth, L::backgroundHeight, "background");
    printLegends(background);
    save(background.convertedToFormat(juce::Image::RGB), art.getChildFile("background.png"));

    for (size_t k = 0; k < L::knobs.size(); ++k)
    {
        const auto& knob = L::knobs[k];
        const auto frames = framesOf(renders, "pointer-" + juce::String((int)k) + "-*.png", L::pointerFrames);
        save(sheet(frames, knob.frameWidth, knob.frameHeight, L::pointerColumns, knob.id),
             art.getChildFile(juce::String("knob-") + knob.id + ".png"));
        writeTable(knob, art.getChildFile(juce::String("knob-") + knob.id + "-frames.bin"));
    }

    save(sheet(framesOf(renders, "lever-frame-*.png", L::leverFrames), L::leverFrameWidth,
               L::leverFrameHeight, L::leverColumns, "lever"),
         art.getChildFile("lever.png"));
    const auto leverShadow = load(renders.getChildFile("lever-shadow.png"));
    expectSize(leverShadow, L::leverShadowWidth, L::leverShadowHeight, "lever shadow");
    save(shadowFromCatcher(leverShadow, 0.9f), art.getChildFile("lever-shadow.png"));

    for (size_t i = 0; i < L::cableParts.size(); ++i)
    {
        const auto& part = L::cableParts[i];
        auto image = load(renders.getChildFile(juce::String(part.name) + ".png"));
        expectSize(image, part.width, part.height, part.name);
        if (juce::String(part.name) == "cable-shadow")
            image = shadowFromCatcher(image, 0.85f);
        save(image, art.getChildFile(juce::String(part.name) + ".png"));
    }

    save(makeDisc(), art.getChildFile("disc.png"));
    save(makeWordMark(483, 158, "BoomCurl", "wavefold drum shaper"), art.getChildFile("logo-product.png"));
    save(makeWordMark(1485, 544, "quillon sonic", {}), art.getChildFile("logo-maker.png"));
}

// ---- preview -----------------------------------------------------------------------------------
void preview(const juce::File& art, const juce::File& docs)
{
    docs.createDirectory();
    auto panel = load(art.getChildFile("background.png"));
    juce::Graphics g(panel);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const float u = (float)L::pixelsPerUnit;

    // The platter under the disc, then the disc.
    juce::ColourGradient platter(juce::Colours::white, 395.4f * u, 166.1f * u, juce::Colour(0xffcbced5),
                                 613.8f * u, 166.1f * u, true);
    platter.addColour(0.55, juce::Colour(0xffe6e8ec));
    g.setGradientFill(platter);
    g.fillEllipse((L::discCentreX - 182.0f) * u, (L::discCentreY - 182.0f) * u, 364.0f * u, 364.0f * u);
    g.drawImageAt(load(art.getChildFile("disc.png")), juce::roundToInt((L::discCentreX - 184.0f) * u),
                  juce::roundToInt((L::discCentreY - 184.0f) * u));

    // Knobs at their defaults.
    BoomCurlAudioProcessor processor;
    for (const auto& k : L::knobs)
    {
        auto* param = processor.parameters.getParameter(k.id);
        const int frame = juce::roundToInt(255.0f * (param != nullptr ? param->getDefaultValue() : 0.5f));
        const auto sheetImage = load(art.getChildFile(juce::String("knob-") + k.id + ".png"));
        const auto p = L::pointerFramePosition(k, frame);
        g.drawImage(sheetImage, p.x, p.y, k.frameWidth, k.frameHeight,
                    (frame % L::pointerColumns) * k.frameWidth, (frame / L::pointerColumns) * k.frameHeight,
                    k.frameWidth, k.frameHeight);
    }

    // The lever at 0 (faint) and at 80 %, each with its shadow.
    const auto lever = load(art.getChildFile("lever.png"));
    const auto leverShadow = load(art.getChildFile("lever-shadow.png"));
    for (const auto& [v, opacity] : {std::pair<float, float>{0.0f, 0.35f}, {0.8f, 1.0f}})
    {
        const int k = juce::roundToInt(60.0f * v);
        const float y = 398.0f - 300.0f * v;
        g.setOpacity(opacity);
        g.drawImageAt(leverShadow, juce::roundToInt(L::leverShadowLeft * u),
                      juce::roundToInt((y - L::leverShadowAbove) * u));
        g.drawImage(lever, juce::roundToInt(L::leverLeft * u), juce::roundToInt((y - 15.5f) * u),
                    L::leverFrameWidth, L::leverFrameHeight, (k % L::leverColumns) * L::leverFrameWidth,
                    (k / L::leverColumns) * L::leverFrameHeight, L::leverFrameWidth, L::leverFrameHeight);
    }
    g.setOpacity(1.0f);

    // The cable, plugged.
    for (const char* name : {"cable-shadow", "cable-cord", "cable-plug"})
        for (const auto& part : L::cableParts)
            if (juce::String(part.name) == name)
                g.drawImageAt(load(art.getChildFile(juce::String(name) + ".png")),
                              juce::roundToInt(part.x * u), juce::roundToInt(part.y * u));

    // The product logo at its corner.
    const auto logo = load(art.getChildFile("logo-product.png"));
    const float logoW = 24.0f * logo.getWidth() / logo.getHeight();
    g.drawImage(logo, juce::Rectangle<float>(24.0f * u, 14.0f * u, logoW * u, 24.0f * u));

    save(panel.convertedToFormat(juce::Image::RGB), docs.getChildFile("panel-preview.png"));
    save(panel.rescaled(panel.getWidth() / 2, panel.getHeight() / 2, juce::Graphics::highResamplingQuality)
             .convertedToFormat(juce::Image::RGB),
         docs.getChildFile("panel-preview-1x.png"));
}
} // namespace

namespace
{
// The cached pictures at one drawing scale, each in a file of its own, with the place it is drawn at.
void pictures(const juce::File& dir, float scale)
{
    dir.createDirectory();
    BoomCurlAudioProcessor processor;
    bchw::PanelPictures made(bchw::Art::shared(), bchw::PanelPictures::rangesOf(processor.parameters));
    made.update(scale, 1);
    const auto write = [&](const bchw::PanelPictures::Picture& picture, const juce::String& name)
    {
        if (!picture.isValid())
            return;
        const auto file = dir.getChildFile(name + ".png");
        save(picture.image, file);
        std::cout << file.getFullPathName() << " at " << picture.place.toString() << std::endl;
    };
    write(made.background(), "background");
    write(made.hub(), "hub");
    for (size_t k = 0; k < bchw::PanelPictures::numLargeKnobs; ++k)
        write(made.washOut(k), juce::String("wash-out-") + L::knobs[k].id);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const juce::StringArray args(argv + 1, argc - 1);
    const auto path = [&](int i) { return juce::File::getCurrentWorkingDirectory().getChildFile(args[i]); };
    if (args.size() == 2 && args[0] == "layout")
        writeLayout(path(1));
    else if (args.size() == 3 && args[0] == "compose")
        compose(path(1), path(2));
    else if (args.size() == 3 && args[0] == "preview")
        preview(path(1), path(2));
    else if ((args.size() == 2 || args.size() == 3) && args[0] == "pictures")
    {
        const float scale = args.size() == 3 ? args[2].getFloatValue() : 1.0f;
        if (!(scale >= 1.0f && scale <= 2.0f))
            fail("the scale is a number from 1 to 2, got \"" + args[2] + "\"");
        pictures(path(1), scale);
    }
    else
    {
        std::cerr
            << "usage: boomcurl-art layout <layout.inc> | compose <renders> <art> | preview <art> <docs> | "
               "pictures <dir> [scale]"
            << std::endl;
        return 2;
    }
    return 0;
}
