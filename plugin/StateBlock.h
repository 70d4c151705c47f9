#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace boomcurl
{
// Reads the XML out of a host state block ("VC2!", length, UTF-8 text, zero byte). Null for anything
// malformed: too short, wrong magic, a zero or negative length, text that is not valid UTF-8 (the
// framework's XML parser can read past the end of a string that ends inside a multi-byte sequence), or
// text that does not parse. Only the bytes that are present are read.
std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes);
} // namespace boomcurl
