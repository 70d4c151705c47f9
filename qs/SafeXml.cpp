#include "qs/SafeXml.h"

namespace qs
{
std::unique_ptr<juce::XmlElement> parseXmlSafely(const char* utf8, int numBytes)
{
    if (utf8 == nullptr || numBytes <= 0)
        return {};
    if (numBytes >= 3 && (unsigned char)utf8[0] == 0xef && (unsigned char)utf8[1] == 0xbb &&
        (unsigned char)utf8[2] == 0xbf)
    {
        utf8 += 3; // a byte-order mark
        numBytes -= 3;
    }
    if (!juce::CharPointer_UTF8::isValidString(utf8, numBytes))
        return {};

    const auto text = juce::String::fromUTF8(utf8, numBytes);
    auto body = text.trimStart();
    if (body.startsWith("<?xml"))
    {
        const auto end = body.indexOf("?>");
        if (end < 0)
            return {};
        body = body.substring(end + 2);
    }
    if (body.contains("<?") || body.contains("<!"))
        return {};
    return juce::parseXML(text);
}
} // namespace qs
