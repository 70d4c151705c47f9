#include "qs/SafeXml.h"

#include <cstring>
#include <string_view>
#include <vector>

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

namespace
{
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isNameStart(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool isNameChar(char c) noexcept
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Reads the plain subset of XML this product writes, and nothing else: an optional XML declaration, then
// one element; elements with ASCII names, attributes with quoted values (with the predefined and numeric
// character references), white space between tags and no other text. Every closing tag names the element it
// closes. Anything else (comments, processing instructions, CDATA, declarations, other references, stray
// characters in a tag) is refused: the framework's parser recovers from such errors by reading on, and would
// then recurse through nesting that no simpler scan could see.
class PlainXmlReader
{
public:
    PlainXmlReader(const char* text, int numBytes, int maxDepth)
        : p(text), end(text + numBytes), limit(maxDepth)
    {
    }

    bool read()
    {
        skipSpace();
        if (startsWith("<?xml") && !declaration())
            return false;
        skipSpace();
        if (!element())
            return false;
        skipSpace();
        return p == end;
    }

private:
    const char* p;
    const char* const end;
    const int limit;
    std::vector<std::string_view> open; // names of the elements not yet closed

    bool startsWith(std::string_view s) const noexcept
    {
        return (size_t)(end - p) >= s.size() && std::string_view(p, s.size()) == s;
    }
    void skipSpace() noexcept
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    bool declaration() noexcept
    {
        p += 5;
        for (; p + 1 < end; ++p)
        {
            if (*p == '<' || *p == '>')
                return false;
            if (p[0] == '?' && p[1] == '>')
            {
                p += 2;
                return true;
            }
        }
        return false;
    }
    bool name(std::string_view& out) noexcept
    {
        const char* start = p;
        if (p >= end || !isNameStart(*p))
            return false;
        while (p < end && isNameChar(*p))
            ++p;
        out = std::string_view(start, (size_t)(p - start));
        return true;
    }
    // After '&': one of the predefined entities or a numeric reference to a character, then ';'.
    bool reference() noexcept
    {
        for (const std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
            if (startsWith(entity))
            {
                p += entity.size();
                return true;
            }
        if (p >= end || *p != '#')
            return false;
        ++p;
        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;
        long code = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            const char c = *p;
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 || digits >= 8)
                return false;
            code = code * (hex ? 16 : 10) + d;
        }
        if (p >= end || digits == 0 || code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++p;
        return true;
    }
    bool attributeValue() noexcept
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p++ == '&' && !reference())
                return false;
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }
    // An element from its '<' on, with everything inside it, iteratively (the nesting is bounded by the
    // limit, not by this reader's stack).
    bool element()
    {
        do
        {
            if (p >= end || *p != '<')
                return false;
            ++p;
            if (p < end && *p == '/')
            {
                ++p;
                std::string_view closing;
                if (open.empty() || !name(closing) || closing != open.back())
                    return false;
                skipSpace();
                if (p >= end || *p != '>')
                    return false;
                ++p;
                open.pop_back();
            }
            else
            {
                std::string_view tag;
                if (!name(tag))
                    return false;
                bool empty = false;
                for (;;)
                {
                    const char* before = p;
                    skipSpace();
                    if (p >= end)
                        return false;
                    if (*p == '>')
                    {
                        ++p;
                        break;
                    }
                    if (*p == '/')
                    {
                        if (p + 1 >= end || p[1] != '>')
                            return false;
                        p += 2;
                        empty = true;
                        break;
                    }
                    std::string_view attribute;
                    if (p == before || !name(attribute)) // attributes are separated by white space
                        return false;
                    skipSpace();
                    if (p >= end || *p++ != '=')
                        return false;
                    skipSpace();
                    if (!attributeValue())
                        return false;
                }
                if (!empty)
                {
                    if ((int)open.size() >= limit)
                        return false;
                    open.push_back(tag);
                }
                else if (open.empty())
                    return true; // the root, empty
            }
            if (open.empty())
                return true;
            // Our formats hold no text: only white space between tags.
            skipSpace();
        } while (p < end);
        return false;
    }
};
} // namespace

bool isPlainXml(const char* text, int numBytes, int maxDepth)
{
    return text != nullptr && numBytes >= 0 && PlainXmlReader(text, numBytes, maxDepth).read();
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
    // The text ends at a zero byte, as it does for the framework's strings (a state block ends with one).
    numBytes = (int)strnlen(utf8, (size_t)numBytes);
    // The framework's parser, its value trees and the element destructor all recurse once per level: a
    // deeply nested document would exhaust the stack before its root tag could be checked. And some
    // malformed input makes that parser loop for ever.
    if (!isPlainXml(utf8, numBytes, maxOutsideXmlDepth))
        return {};

    return juce::parseXML(juce::String::fromUTF8(utf8, numBytes));
}
} // namespace qs
