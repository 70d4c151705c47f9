// Fails a framework assertion and exits 0: the sanitizer tree's ctest must still count its test as failed,
// from the assertion in its output alone (the test that runs this expects exactly that failure).
#include <juce_core/juce_core.h>

int main()
{
    jassertfalse;
    return 0;
}
