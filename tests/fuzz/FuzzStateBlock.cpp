// Host state blocks of any content: set on a live processor, after which getting the state must work.
#include "plugin/PluginProcessor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once and kept for the life of the process (never destroyed: no exit-time ordering to get wrong).
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
    static auto& processor = *new BoomCurlAudioProcessor();
    processor.setStateInformation(data, (int)std::min<std::size_t>(size, 1 << 20));
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    if (juce::AudioProcessor::getXmlFromBinary(state.getData(), (int)state.getSize()) == nullptr)
        __builtin_trap(); // the saved state must always be readable
    return 0;
}
