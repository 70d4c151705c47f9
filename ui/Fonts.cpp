#include "ui/Fonts.h"

#include "BoomCurlFonts.h"

#include <mutex>
#include <utility>

namespace bcui
{
namespace
{
struct Registry
{
    juce::Typeface::Ptr panel, toolbar;
};

const Registry& registry()
{
    static std::once_flag once;
    static Registry r;
    std::call_once(once,
                   []
                   {
                       r.panel = juce::Typeface::createSystemTypefaceFor(
                           BoomCurlFonts::InterDisplaySemiBold_otf,
                           (size_t)BoomCurlFonts::InterDisplaySemiBold_otfSize);
                       r.toolbar = juce::Typeface::createSystemTypefaceFor(
                           BoomCurlFonts::InterMedium_otf, (size_t)BoomCurlFonts::InterMedium_otfSize);
                   });
    return r;
}

bool usable(const juce::Typeface::Ptr& t)
{
    return t != nullptr && t->getName().isNotEmpty();
}

// Style names are compared without spaces ("Semi Bold" in the font file is "SemiBold").
bool sameStyle(const juce::String& a, const juce::String& b)
{
    return a.removeCharacters(" ").equalsIgnoreCase(b.removeCharacters(" "));
}
} // namespace

juce::Typeface::Ptr EmbeddedFonts::panelTypeface()
{
    return usable(registry().panel) ? registry().panel : nullptr;
}

juce::Typeface::Ptr EmbeddedFonts::toolbarTypeface()
{
    return usable(registry().toolbar) ? registry().toolbar : nullptr;
}

juce::Typeface::Ptr EmbeddedFonts::find(const juce::String& family, const juce::String& style)
{
    // Matched on the families and styles the font files declare, not on what the typeface reports: the
    // framework on Windows names a face loaded from memory by its full name ("Inter Display Semi Bold")
    // and gives it no style.
    const std::pair<juce::Typeface::Ptr, std::pair<const char*, const char*>> faces[] = {
        {panelTypeface(), {"Inter Display", "SemiBold"}}, {toolbarTypeface(), {"Inter", "Medium"}}};
    for (const auto& [t, name] : faces)
        if (t != nullptr && family.equalsIgnoreCase(name.first) &&
            (style.isEmpty() || sameStyle(name.second, style)))
            return t;
    return nullptr;
}

juce::Font panelFont(float height)
{
    if (auto t = EmbeddedFonts::panelTypeface())
        return juce::Font(t).withHeight(height);
    return juce::Font("Inter", height, juce::Font::bold);
}

juce::Font menuFont()
{
    // "Segoe UI" where the system has it, else the embedded toolbar face. The system's list of families
    // decides: asked for a family it lacks, the framework on Windows still names a typeface after it and
    // GDI draws whatever it substitutes, and on Linux it finds no face at all.
    static std::once_flag once;
    static juce::Typeface::Ptr resolved;
    std::call_once(once,
                   []
                   {
                       if (juce::Font::findAllTypefaceNames().contains("Segoe UI"))
                           resolved = juce::Typeface::createSystemTypefaceFor(
                               juce::Font("Segoe UI", "Regular", 17.0f));
                       if (!usable(resolved))
                           resolved = EmbeddedFonts::toolbarTypeface();
                   });
    if (usable(resolved))
        return juce::Font(resolved).withHeight(17.0f);
    return juce::Font("Segoe UI", "Regular", 17.0f);
}
} // namespace bcui
