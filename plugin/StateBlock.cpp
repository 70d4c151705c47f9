#include "plugin/StateBlock.h"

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
    const int textBytes = std::min(length, sizeInBytes - 8);
    if (!juce::CharPointer_UTF8::isValidString(bytes + 8, textBytes))
        return {};
    return juce::parseXML(juce::String::fromUTF8(bytes + 8, textBytes));
}
} // namespace boomcurl
