/*
 * Wraps the inner UI and remembers in `sent` the last value exchanged with the host for each
 * parameter, in either direction, so that writeChanges can skip what the host already has.
 */
#include "plugin/Lv2Ui.h"

#include <limits>

namespace lv2entry
{
Ui::Ui(const LV2UI_Descriptor& innerIn, LV2UI_Handle handleIn, Instance& instanceIn,
       LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn)
    : inner(innerIn), handle(handleIn), instance(instanceIn), write(writeIn), controller(controllerIn)
{
    // NaN equals nothing, so the first write of each parameter passes the comparison in
    // writeChanges.
    sent.assign(instance.portIndices().numParameters, std::numeric_limits<float>::quiet_NaN());
    instance.markAllDirty();
}

Ui::~Ui()
{
    inner.cleanup(handle);
}

void Ui::writeChanges()
{
    instance.forEachChange(
        [this](uint32_t port, size_t index, float value)
        {
            if (write == nullptr || value == sent[index])
                return;
            sent[index] = value;
            write(controller, port, sizeof(float), 0, &value);
        });
}

void Ui::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* data)
{
    // A plain float on a parameter port is noted as known to the host; every event still goes on.
    const auto& ports = instance.portIndices();
    if (format == 0 && size == sizeof(float) && data != nullptr && port >= ports.firstParameter &&
        port - ports.firstParameter < sent.size())
        sent[port - ports.firstParameter] = *static_cast<const float*>(data);
    if (inner.port_event != nullptr)
        inner.port_event(handle, port, size, format, data);
}
} // namespace lv2entry
