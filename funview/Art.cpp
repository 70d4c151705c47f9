/*
 * Decodes the panel's embedded pictures into images and says where each one goes on the panel. The
 * constructor does all the loading and cuts the knob and lever sheets into one image per frame, so
 * the later lookups only index arrays and convert pixels to panel units. A picture that is absent,
 * malformed or too small leaves its images invalid instead of stopping the load. Frame and part
 * indices are clamped, so an index beyond the end gives the nearest valid entry.
 */
#include "funview/Art.h"

#include <BoomCurlPictures.h>

#include <mutex>

namespace bchw
{
namespace
{
namespace L = layout;

// "lever-shadow.png" is looked up as "levershadow_png". An unknown name gives an invalid image,
// which callers must test for.
juce::Image embedded(const juce::String& fileName)
{
    // The embedded resources are named after their files with the dashes dropped and the dot made '_'.
    const auto name = fileName.removeCharacters("-").replaceCharacter('.', '_');
    int size = 0;
    const char* data = BoomCurlPictures::getNamedResource(name.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom(data, (size_t)size); // invalid if it cannot be decoded
}

bool readTable(const L::KnobArt& knob, std::array<L::FramePosition, L::pointerFrames>& table)
{
    const auto name = juce::String("knob") + knob.id + "frames_bin";
    int size = 0;
    const char* data = BoomCurlPictures::getNamedResource(name.toRawUTF8(), size);
    // A negative size is raised to 0 before the cast, which would otherwise turn it into a huge
    // count.
    return data != nullptr && Art::readFrameTable(data, (size_t)juce::jmax(0, size), table);
}

// Position and size both come in as pixels, two to a unit: a 42 pixel wide frame is 21 units wide.
juce::Rectangle<float> halfUnits(float x, float y, int w, int h) noexcept
{
    const float u = 1.0f / (float)L::pixelsPerUnit;
    return {x * u, y * u, (float)w * u, (float)h * u};
}
} // namespace

bool Art::readFrameTable(const void* data, size_t size,
                         std::array<L::FramePosition, L::pointerFrames>& table) noexcept
{
    constexpr size_t expected = (size_t)L::pointerFrames * 4;
    // The exact size is checked before anything is written, so the table is never half filled.
    if (data == nullptr || size != expected)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < (size_t)L::pointerFrames; ++i)
    {
        const auto* p = bytes + 4 * i;
        // Putting the bytes together by shifts works for any host byte order and alignment. The
        // cast through 16 bits keeps the sign: FF FF becomes -1.
        table[i].x = (std::int16_t)(std::uint16_t)(p[0] | (p[1] << 8));
        table[i].y = (std::int16_t)(std::uint16_t)(p[2] | (p[3] << 8));
    }
    return true;
}

Art::Art()
{
    background = embedded("background.png");
    if (background.isValid() && background.getFormat() != juce::Image::RGB)
        background = background.convertedToFormat(juce::Image::RGB); // opaque art needs no alpha

    for (size_t k = 0; k < L::knobs.size(); ++k)
    {
        const auto& knob = L::knobs[k];
        // Index k is the same knob here and in the layout table, so the two orders must stay
        // equal.
        auto& sheet = knobs[k];
        sheet.sheet = embedded(juce::String("knob-") + knob.id + ".png");
        sheet.frameWidth = knob.frameWidth;
        sheet.frameHeight = knob.frameHeight;
        // An emptied sheet has zero width, so the size test below fails too and the frames stay
        // invalid.
        if (!readTable(knob, sheet.positions))
            sheet.sheet = {}; // frames without their places cannot be drawn
        // The "drive" sheet needs at least 16 x 42 = 672 by 16 x 43 = 688 pixels. In a smaller one
        // some frames would reach past the edge, so none are cut.
        if (sheet.sheet.getWidth() >= L::pointerColumns * knob.frameWidth &&
            sheet.sheet.getHeight() >= (L::pointerFrames / L::pointerColumns) * knob.frameHeight)
            for (int i = 0; i < L::pointerFrames; ++i)
                sheet.frames[(size_t)i] = sheet.sheet.getClippedImage(sheet.frameSource(i));
    }

    lever = embedded("lever.png");
    // Rounded up, because the last row is partly filled: (61 + 7) / 8 gives 8 rows, the last with
    // 5 frames.
    const int leverRows = (L::leverFrames + L::leverColumns - 1) / L::leverColumns;
    if (lever.getWidth() >= L::leverColumns * L::leverFrameWidth &&
        lever.getHeight() >= leverRows * L::leverFrameHeight)
        for (int k = 0; k < L::leverFrames; ++k)
            leverFrames[(size_t)k] = lever.getClippedImage(leverFrameSource(k));
    leverShadow = embedded("lever-shadow.png");
    for (size_t i = 0; i < L::cableParts.size(); ++i)
        cable[i] = embedded(juce::String(L::cableParts[i].name) + ".png");
    disc = embedded("disc.png");
}

std::shared_ptr<const Art> Art::shared()
{
    // Kept through a weak reference only: the art lives while a panel holds it and is freed with the last.
    static std::mutex lock;
    static std::weak_ptr<const Art> current;
    // Held during decoding as well, so a second caller waits and gets the same instance instead of
    // decoding its own.
    const std::lock_guard<std::mutex> guard(lock);
    // Taking a strong reference first keeps the art from being freed between the test and the
    // return.
    auto art = current.lock();
    if (art == nullptr)
    {
        art = std::make_shared<const Art>();
        current = art;
    }
    return art;
}

juce::Rectangle<int> Art::KnobSheet::frameSource(int frame) const noexcept
{
    frame = juce::jlimit(0, L::pointerFrames - 1, frame);
    // Frames run row by row: frame 37 is in column 5, row 2.
    return {(frame % L::pointerColumns) * frameWidth, (frame / L::pointerColumns) * frameHeight, frameWidth,
            frameHeight};
}

juce::Rectangle<float> Art::KnobSheet::framePlace(int frame) const noexcept
{
    const auto& p = positions[(size_t)juce::jlimit(0, L::pointerFrames - 1, frame)];
    return halfUnits((float)p.x, (float)p.y, frameWidth, frameHeight);
}

// The reference points into this sheet, so the caller must keep the art alive while using it.
const juce::Image& Art::KnobSheet::frame(int frame) const noexcept
{
    return frames[(size_t)juce::jlimit(0, L::pointerFrames - 1, frame)];
}

const juce::Image& Art::leverFrame(int frame) const noexcept
{
    return leverFrames[(size_t)juce::jlimit(0, L::leverFrames - 1, frame)];
}

juce::Rectangle<int> Art::leverFrameSource(int frame) noexcept
{
    frame = juce::jlimit(0, L::leverFrames - 1, frame);
    return {(frame % L::leverColumns) * L::leverFrameWidth, (frame / L::leverColumns) * L::leverFrameHeight,
            L::leverFrameWidth, L::leverFrameHeight};
}

// The shadow follows the handle vertically only: a handle at y = 398 puts its top at 381.5 units.
juce::Rectangle<float> Art::leverShadowPlace(float handleY) noexcept
{
    return halfUnits(L::leverShadowLeft * L::pixelsPerUnit,
                     (handleY - L::leverShadowAbove) * L::pixelsPerUnit, L::leverShadowWidth,
                     L::leverShadowHeight);
}

juce::Rectangle<float> Art::cablePlace(size_t part) noexcept
{
    // A part number past the end gives the last cable part.
    const auto& c = L::cableParts[juce::jmin(part, L::cableParts.size() - 1)];
    return halfUnits(c.x * L::pixelsPerUnit, c.y * L::pixelsPerUnit, c.width, c.height);
}
} // namespace bchw
