#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace boomcurl
{
// Reads the XML out of a host state block ("VC2!", length, UTF-8 text, zero byte). Null for anything
// malformed: too short, wrong magic, a zero or negative length, or text that qs::parseXmlSafely refuses or
// cannot parse. Only the bytes that are present are read.
std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes);
} // namespace boomcurl
