// Preset files of any content, resolved through the session's loading path.
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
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
    auto& processor = fuzzsupport::processor();
    auto& session = processor.getSession();

    const auto folder = session.getPresetsFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile("Fuzz.qspreset");
    file.replaceWithData(data, size);
    session.loadPreset({-1, file, "Fuzz"});
    // Every value a file can bring in is a legal one.
    if (!fuzzsupport::parametersAreLegal(processor) || !fuzzsupport::processesFiniteAudio(processor))
        __builtin_trap();
    return 0;
}
