#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qs
{
// Whether the bytes are well-formed UTF-8 in the strict sense: no overlong forms, no surrogates, nothing
// past U+10FFFF, no sequence cut off at the end.
bool isStrictUtf8(const char* text, int numBytes) noexcept;

// Parses XML text that comes from outside (host state, preset files) with the framework's parser, after
// refusing what that parser cannot take safely: text that is not strictly valid UTF-8 (the framework reads
// past the end of a string that ends inside a multi-byte sequence, and overruns a buffer on an overlong
// sequence) and any processing instruction, comment or declaration
// other than the leading XML declaration (some malformed ones make it loop for ever). What this product
// writes never contains either. Null when refused or unparsable.
std::unique_ptr<juce::XmlElement> parseXmlSafely(const char* utf8, int numBytes);
} // namespace qs
