/*
 * Checks a state block's header and passes the text after it to the XML reader.
 */
#include "plugin/StateBlock.h"
#include "qs/SafeXml.h"

namespace boomcurl
{
std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356u) // "VC2!"
        return {};
    const auto length = (juce::int32)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return {};
    // With 100 bytes present and a length of 500, 92 are passed on.
    return qs::parseXmlSafely(bytes + 8, std::min(length, sizeInBytes - 8));
}
} // namespace boomcurl
