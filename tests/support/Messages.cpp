#include "Messages.h"

namespace juce
{
// The framework's own message pump on Linux (what its run loop calls); declared here because no public
// header does.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}
