#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// What the LV2 bundle declares beyond the framework's generated description, and where its ports lie.
namespace lv2turtle
{
// The framework numbers the audio ports first, then its five own ports; the parameters' control ports
// follow, one per parameter in the processor's order.
struct PortIndices
{
    uint32_t input, output, latency, freeWheeling, enabled, firstParameter, numParameters;
};

PortIndices portIndices(juce::AudioProcessor& processor);

// Rewrites the bundle's dsp.ttl and manifest.ttl beside `library` (written by the framework just before):
// the plug-in class, the maintainer, the version in the manifest, a range for the latency port, the
// parameters as control ports instead of patch properties, and the programs' values in the presets.
bool supplement(const juce::File& library);
} // namespace lv2turtle
