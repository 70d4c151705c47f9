#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qs
{
// Parses XML text that comes from outside (host state, preset files) with the framework's parser, after
// refusing what that parser cannot take safely: text that is not valid UTF-8 (it reads past the end of a
// string that ends inside a multi-byte sequence) and any processing instruction, comment or declaration
// other than the leading XML declaration (some malformed ones make it loop for ever). What this product
// writes never contains either. Null when refused or unparsable.
std::unique_ptr<juce::XmlElement> parseXmlSafely(const char* utf8, int numBytes);
} // namespace qs
