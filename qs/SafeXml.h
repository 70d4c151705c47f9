#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qs
{
// Whether the bytes are well-formed UTF-8 in the strict sense: no overlong forms, no surrogates, nothing
// past U+10FFFF, no sequence cut off at the end.
bool isStrictUtf8(const char* text, int numBytes) noexcept;

// What any document from outside may be at most: our own formats nest 4 levels deep and stay far below
// a few kilobytes.
inline constexpr int maxOutsideXmlDepth = 32;
inline constexpr int maxOutsideXmlBytes = 4 << 20;

// Whether elements in the text nest deeper than `limit` (a cheap scan of the tags, quotes honoured; the
// declaration, comments and processing instructions do not count).
bool nestsDeeperThan(const char* text, int numBytes, int limit) noexcept;

// Parses XML text that comes from outside (host state, preset files) with the framework's parser, after
// refusing what that parser cannot take safely: text that is not strictly valid UTF-8 (the framework reads
// past the end of a string that ends inside a multi-byte sequence, and overruns a buffer on an overlong
// sequence) and any processing instruction, comment or declaration
// other than the leading XML declaration (some malformed ones make it loop for ever), and documents
// larger than maxOutsideXmlBytes or nested deeper than maxOutsideXmlDepth (the framework recurses per
// level). What this product writes never contains any of these. Null when refused or unparsable.
std::unique_ptr<juce::XmlElement> parseXmlSafely(const char* utf8, int numBytes);
} // namespace qs
