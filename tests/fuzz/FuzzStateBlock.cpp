// Host state blocks of any content, set on a live processor: afterwards every parameter is legal, the
// audio stays finite, and the saved state is readable and holds every parameter's value, in range.
#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = fuzzsupport::processor();
    processor.setStateInformation(data, (int)std::min<std::size_t>(size, 1 << 20));
    if (!fuzzsupport::parametersAreLegal(processor) || !fuzzsupport::processesFiniteAudio(processor))
        __builtin_trap();

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize());
    if (xml == nullptr)
        __builtin_trap(); // the saved state must always be readable
    const auto tree = juce::ValueTree::fromXml(*xml);
    int params = 0;
    for (const auto& child : tree)
        params += child.hasType("PARAM") && child.hasProperty("value") ? 1 : 0;
    if (params != boomcurl::numParameters || !fuzzsupport::savedValuesAreLegal(processor, tree))
        __builtin_trap();
    return 0;
}
