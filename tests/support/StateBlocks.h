#pragma once

#include <juce_core/juce_core.h>

// A host state block ("VC2!", length, text, zero byte) holding the text exactly as given: the framework's
// own writer could not produce most of what the tests feed in.
inline juce::MemoryBlock rawBlockFor(const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356); // "VC2!"
    out.writeInt((int)xmlText.getNumBytesAsUTF8() + 1);
    out << xmlText;
    out.writeByte(0);
    return out.getMemoryBlock();
}
