// The session's block as any value tree: restoring it must leave a session whose saved block holds only
// legal values, whose file references stay inside the presets folder, and whose slots apply only legal
// values to the parameters.
#include "FuzzSupport.h"
#include "qs/SafeXml.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = fuzzsupport::processor();
    auto& session = processor.getSession();

    // The session's block arrives as XML inside the host state, parsed the way the product parses it.
    juce::ValueTree tree;
    if (auto xml = qs::parseXmlSafely((const char*)data, (int)std::min<std::size_t>(size, 1 << 20)))
        tree = juce::ValueTree::fromXml(*xml);
    if (tree.isValid())
        session.restoreState(tree);
    if (!fuzzsupport::processesFiniteAudio(processor))
        __builtin_trap();

    const auto ref = session.getCurrentPreset();
    if (ref.isUserFile() && ref.file.getParentDirectory() != session.getPresetsFolder())
        __builtin_trap(); // a restored file reference never points outside the presets folder
    const auto saved = session.getState();
    if (!saved.hasType("QuillonSession") || !fuzzsupport::savedValuesAreLegal(processor, saved))
        __builtin_trap();
    session.undo();
    session.selectSlot(1 - session.getActiveSlot()); // applies the other slot's restored values
    if (!fuzzsupport::parametersAreLegal(processor) || !fuzzsupport::processesFiniteAudio(processor))
        __builtin_trap();
    return 0;
}
