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

// Whether the text is one element in the plain subset of XML this product writes (an optional XML
// declaration; elements with ASCII names, quoted attribute values with the predefined and numeric
// character references, white space between tags but no other text; every closing tag naming its
// element), nested at most maxDepth levels deep.
// Nothing else: no comments, processing instructions, CDATA, declarations or other references.
bool isPlainXml(const char* text, int numBytes, int maxDepth);

// Parses XML text that comes from outside (host state, preset files) with the framework's parser, after
// refusing what that parser cannot take safely: text that is not strictly valid UTF-8 (the framework reads
// past the end of a string that ends inside a multi-byte sequence, and overruns a buffer on an overlong
// sequence), documents larger than maxOutsideXmlBytes, and anything but plain XML nested at most
// maxOutsideXmlDepth deep (see isPlainXml: the framework recurses once per level, reads on after errors,
// and loops for ever on some malformed processing instructions). Null when refused or unparsable.
std::unique_ptr<juce::XmlElement> parseXmlSafely(const char* utf8, int numBytes);
} // namespace qs
