#include "qs/SafeXml.h"

#include <algorithm>

namespace qs
{
bool isStrictUtf8(const char* text, int numBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < numBytes;)
    {
        const unsigned c = p[i];
        int extra = 0;
        unsigned low = 0x80, high = 0xbf; // allowed range of the first continuation byte
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
            high = c == 0xed ? 0x9f : 0xbf; // no surrogates
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;  // no overlong forms
            high = c == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
        }
        else
            return false; // a continuation byte, C0/C1 (overlong) or F5..FF
        if (extra > numBytes - i - 1)
            return false; // cut off at the end
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned b = p[i + k];
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xbf))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

bool nestsDeeperThan(const char* text, int numBytes, int limit) noexcept
{
    int depth = 0;
    for (int i = 0; i < numBytes; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = i + 1 < numBytes ? text[i + 1] : 0;
        if (next == '/')
        {
            depth = std::max(0, depth - 1);
            continue;
        }
        const bool opensElement = next != '?' && next != '!';
        if (opensElement && ++depth > limit)
            return true;
        // To the end of the tag; a '>' inside a quoted attribute value does not end it.
        char quote = 0;
        int j = i + 1;
        for (; j < numBytes; ++j)
        {
            const char c = text[j];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (opensElement && j < numBytes && text[j - 1] == '/')
            --depth; // an empty element, <name ... />
        i = j;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely(const char* utf8, int numBytes)
{
    if (utf8 == nullptr || numBytes <= 0 || numBytes > maxOutsideXmlBytes)
        return {};
    if (numBytes >= 3 && (unsigned char)utf8[0] == 0xef && (unsigned char)utf8[1] == 0xbb &&
        (unsigned char)utf8[2] == 0xbf)
    {
        utf8 += 3; // a byte-order mark
        numBytes -= 3;
    }
    // The framework's own check lets overlong sequences through, and its strings then copy more bytes than
    // they allocated for them.
    if (!isStrictUtf8(utf8, numBytes))
        return {};
    // The framework's parser, its value trees and the element destructor all recurse once per level: a
    // deeply nested document would exhaust the stack before its root tag could be checked.
    if (nestsDeeperThan(utf8, numBytes, maxOutsideXmlDepth))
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
