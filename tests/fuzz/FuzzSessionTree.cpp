// The session's block as any value tree: restoring it must leave a session that saves a valid block.
#include "plugin/PluginProcessor.h"
#include "qs/SafeXml.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made once and kept for the life of the process (never destroyed: no exit-time ordering to get wrong).
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(framework);
    static auto& processor = *new BoomCurlAudioProcessor();
    auto& session = processor.getSession();

    // The session's block arrives as XML inside the host state, parsed the way the product parses it.
    juce::ValueTree tree;
    if (auto xml = qs::parseXmlSafely((const char*)data, (int)std::min<std::size_t>(size, 1 << 20)))
        tree = juce::ValueTree::fromXml(*xml);
    if (tree.isValid())
        session.restoreState(tree);

    const auto ref = session.getCurrentPreset();
    if (ref.isUserFile() && ref.file.getParentDirectory() != session.getPresetsFolder())
        __builtin_trap(); // a restored file reference never points outside the presets folder
    if (!session.getState().hasType("QuillonSession"))
        __builtin_trap();
    session.undo();
    session.selectSlot(1 - session.getActiveSlot());
    return 0;
}
