// boomcurl-art: the panel art's own steps around the ray tracer.
//   boomcurl-art layout <layout.inc>            the art table as a scene include (positions, frames)
//   boomcurl-art compose <renders> <art>        sheets, shadows, printed legends, disc, word marks, tables
//   boomcurl-art disc <art>                     the disc alone (no renders needed)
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

// The compact disc, photographed from straight above under one large soft studio light. The data area is a
// reflection grating: concentric tracks 1.6 um apart. Light of wavelength l reaches the camera in order m
// when the in-plane components satisfy c_t = -l_t and c_g = -l_g + m l / d (g the radial direction, t the
// tangent, c towards the camera, l towards the light): for each pixel and order the light direction that
// would be needed is computed per wavelength and weighted by how much of the soft light lies there. The
// sum over the visible spectrum (CIE 1931 matching functions, analytic fit) gives the two opposite fan-shaped
// sectors of the spectrum, hue running outwards, on a mirror-silver ground that reflects the studio.
namespace disc
{
constexpr double pitch = 1.6;              // track pitch, micrometres
constexpr double radiusMm = 60.0;          // the disc's outer radius
constexpr double cameraMm = 200.0;         // camera height above the disc centre
constexpr double lightElevationDeg = 60.0; // the light's centre above the disc plane
constexpr double lightAzimuthDeg = 225.0;  // where it stands, seen from above (y down: upper left)
// A strip light: narrow in elevation, long across (Gaussian sigmas of its brightness, degrees).
constexpr double lightHeightDeg = 1.8, lightWidthDeg = 15.0;

double lobe(double x, double mu, double s1, double s2)
{
    const double t = (x - mu) / (x < mu ? s1 : s2);
    return std::exp(-0.5 * t * t);
}

// CIE 1931 2-degree matching functions (multi-lobe Gaussian fit), wavelength in nm.
void matching(double nm, double& x, double& y, double& z)
{
    x = 1.056 * lobe(nm, 599.8, 37.9, 31.0) + 0.362 * lobe(nm, 442.0, 16.0, 26.7) -
        0.065 * lobe(nm, 501.1, 20.4, 26.2);
    y = 0.821 * lobe(nm, 568.8, 46.9, 40.5) + 0.286 * lobe(nm, 530.9, 16.3, 31.1);
    z = 1.217 * lobe(nm, 437.0, 11.8, 36.0) + 0.681 * lobe(nm, 459.0, 26.0, 13.8);
}

double encode(double v)
{
    v = juce::jlimit(0.0, 1.0, v);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Linear RGB of the diffracted light at a point of the data area (positions in mm from the centre).
void diffraction(double px, double py, double* rgb)
{
    const double deg = juce::MathConstants<double>::pi / 180.0;
    const double el = lightElevationDeg * deg, az = lightAzimuthDeg * deg;
    const double sigmaHeight = lightHeightDeg * deg, sigmaWidth = lightWidthDeg * deg;
    const double r = std::sqrt(px * px + py * py);
    const double gx = px / r, gy = py / r, tx = -gy, ty = gx;
    const double dist = std::sqrt(r * r + cameraMm * cameraMm);
    const double cx = -px / dist, cy = -py / dist; // towards the camera, in the plane
    const double cg = cx * gx + cy * gy, ct = cx * tx + cy * ty;
    double X = 0, Y = 0, Z = 0;
    for (int m : {-2, -1, 1, 2})
    {
        const double efficiency = std::abs(m) == 1 ? 1.0 : 0.6;
        for (double nm = 390.0; nm <= 720.0; nm += 3.0)
        {
            const double ng = -cg + m * nm / 1000.0 / pitch, nt = -ct;
            const double inPlane = ng * ng + nt * nt;
            if (inPlane >= 1.0)
                continue;
            const double nz = std::sqrt(1.0 - inPlane);
            const double wx = ng * gx + nt * tx, wy = ng * gy + nt * ty;
            // The needed direction against the strip: elevation and azimuth apart.
            const double dEl = std::asin(juce::jlimit(-1.0, 1.0, nz)) - el;
            double dAz = std::atan2(wy, wx) - az;
            dAz -= juce::MathConstants<double>::twoPi * std::round(dAz / juce::MathConstants<double>::twoPi);
            const double across = dAz * std::cos(el);
            const double w = efficiency * std::exp(-0.5 * ((dEl / sigmaHeight) * (dEl / sigmaHeight) +
                                                           (across / sigmaWidth) * (across / sigmaWidth)));
            if (w < 1e-6)
                continue;
            double x, y, z;
            matching(nm, x, y, z);
            X += w * x, Y += w * y, Z += w * z;
        }
    }
    const double gain = 0.03;
    rgb[0] = gain * (3.2406 * X - 1.5372 * Y - 0.4986 * Z);
    rgb[1] = gain * (-0.9689 * X + 1.8758 * Y + 0.0415 * Z);
    rgb[2] = gain * (0.0557 * X - 0.2040 * Y + 1.0570 * Z);
    // Out-of-gamut hues are pulled towards their own brightness rather than clipped into other hues.
    const double lowest = std::min({rgb[0], rgb[1], rgb[2]});
    if (lowest < 0.0)
    {
        const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        const double k = luma > 0.0 ? luma / (luma - lowest) : 0.0;
        for (int ch = 0; ch < 3; ++ch)
            rgb[ch] = luma + (rgb[ch] - luma) * k;
    }
}
} // namespace disc

juce::Image makeDisc()
{
    const int n = L::discSize;
    const double c = n / 2.0, mmPerPixel = disc::radiusMm / (n / 2.0 - 0.5);
    juce::Image out(juce::Image::ARGB, n, n, true);
    juce::Image::BitmapData d(out, juce::Image::BitmapData::writeOnly);
    const auto smooth = [](double e0, double e1, double x)
    {
        const double t = juce::jlimit(0.0, 1.0, (x - e0) / (e1 - e0));
        return t * t * (3.0 - 2.0 * t);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const double mx = (x + 0.5 - c) * mmPerPixel, my = (y + 0.5 - c) * mmPerPixel;
            const double rc = std::sqrt(mx * mx + my * my);
            if (rc > disc::radiusMm + 0.3)
                continue;
            // The diffraction varies slowly: once per pixel; the edges are supersampled below.
            double spectrum[3] = {0, 0, 0};
            if (rc > 21.0)
                disc::diffraction(mx, my, spectrum);
            const double angle = std::atan2(my, mx);
            double acc[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    const double px = (x + (sx + 0.5) / 4.0 - c) * mmPerPixel;
                    const double py = (y + (sy + 0.5) / 4.0 - c) * mmPerPixel;
                    const double r = std::sqrt(px * px + py * py);
                    if (r > disc::radiusMm || r < 7.5)
                        continue;
                    double rgb[3], alpha = 1.0;
                    if (r < 16.5) // the clear clamping ring, with a moulded step at 11 mm
                    {
                        const double ridge = std::exp(-0.5 * std::pow((r - 11.0) / 0.25, 2.0));
                        const double v = 0.86 + 0.1 * ridge;
                        rgb[0] = v, rgb[1] = v * 1.01, rgb[2] = v * 1.03;
                        alpha = 0.28 + 0.3 * ridge + 0.25 * smooth(15.8, 16.5, r) +
                                0.2 * (1.0 - smooth(7.5, 8.2, r));
                    }
                    else
                    {
                        // Mirror silver: the studio's soft grey gradient reflected, brighter towards the
                        // light.
                        const double towardsLight =
                            std::cos(angle - disc::lightAzimuthDeg * juce::MathConstants<double>::pi / 180.0);
                        double silver = 0.45 + 0.07 * towardsLight - 0.05 * (r / disc::radiusMm);
                        // The track's faint concentric sheen, the stacking ring and the edge of the data.
                        silver += 0.012 * std::sin(r * 9.7) + 0.008 * std::sin(r * 23.3 + 1.0);
                        silver -= 0.05 * std::exp(-0.5 * std::pow((r - 18.2) / 0.35, 2.0));
                        silver += 0.035 * smooth(22.5, 23.2, r) * (1.0 - smooth(57.6, 58.2, r));
                        rgb[0] = silver * 0.985, rgb[1] = silver, rgb[2] = silver * 1.025;
                        const double data = smooth(21.0, 23.0, r) * (1.0 - smooth(58.5, 59.3, r));
                        for (int ch = 0; ch < 3; ++ch)
                            rgb[ch] += spectrum[ch] * data * (1.0 - 0.6 * rgb[ch]);
                        // The rim: a thin darker edge of the clear substrate.
                        const double rim = smooth(59.2, 60.0, r);
                        for (auto& v : rgb)
                            v = v * (1.0 - 0.45 * rim) + 0.12 * rim;
                    }
                    for (int ch = 0; ch < 3; ++ch)
                        acc[ch] += disc::encode(rgb[ch]) * alpha;
                    acc[3] += alpha;
                }
            const double a = acc[3] / 16.0;
            if (a <= 0.0)
                continue;
            auto* p = d.getPixelPointer(x, y); // premultiplied B, G, R, A
            p[3] = (juce::uint8)juce::roundToInt(a * 255.0);
            p[2] = (juce::uint8)juce::jmin(p[3], (juce::uint8)juce::roundToInt(acc[0] / 16.0 * 255.0));
            p[1] = (juce::uint8)juce::jmin(p[3], (juce::uint8)juce::roundToInt(acc[1] / 16.0 * 255.0));
            p[0] = (juce::uint8)juce::jmin(p[3], (juce::uint8)juce::roundToInt(acc[2] / 16.0 * 255.0));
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
    else if (args.size() == 2 && args[0] == "disc")
        save(makeDisc(), path(1).getChildFile("disc.png"));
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
        std::cerr << "usage: boomcurl-art layout <layout.inc> | compose <renders> <art> | disc <art> | "
                     "preview <art> <docs> | pictures <dir> [scale]"
                  << std::endl;
        return 2;
    }
    return 0;
}
