// Preset files of any content, resolved through the session's loading path.
#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once and kept for the life of the process (never destroyed: no exit-time ordering to get wrong).
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
    static const juce::File home = []
    {
        // Keep the fuzzer's files away from any real documents folder.
        auto dir =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("boomcurl-fuzz-home");
        dir.createDirectory();
        setenv("HOME", dir.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", dir.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    static auto& processor = *new BoomCurlAudioProcessor();
    auto& session = processor.getSession();

    const auto folder = session.getPresetsFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile("Fuzz.qspreset");
    file.replaceWithData(data, size);
    session.loadPreset({-1, file, "Fuzz"});
    for (auto* p : processor.getParameters())
    {
        const auto v = p->getValue();
        if (!(v >= 0.0f && v <= 1.0f))
            __builtin_trap(); // every value a file can bring in is a legal one
    }
    return 0;
}
