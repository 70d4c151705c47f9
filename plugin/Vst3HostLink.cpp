/*
 * Keeps one counted reference to the host's handler and, when a program is chosen, queries it for
 * the unit handler that takes the notice.
 */
#include "plugin/Vst3HostLink.h"

#include <pluginterfaces/vst/ivstunits.h>

Vst3HostLink::~Vst3HostLink()
{
    setComponentHandler(nullptr);
}

void Vst3HostLink::setComponentHandler(Steinberg::FUnknown* newHandler)
{
    // Adding before releasing keeps the object alive when the same handler is set again.
    if (newHandler != nullptr)
        newHandler->addRef();
    if (handler != nullptr)
        handler->release();
    handler = newHandler;
}

void Vst3HostLink::programChosen(int index) const
{
    if (handler == nullptr)
        return;
    void* found = nullptr;
    if (handler->queryInterface(Steinberg::Vst::IUnitHandler_iid, &found) != Steinberg::kResultOk ||
        found == nullptr)
        return;
    auto* units = static_cast<Steinberg::Vst::IUnitHandler*>(found);
    units->notifyProgramListChange(programListId, index);
    // Balances the reference queryInterface added; the one held in handler stays.
    units->release();
}
