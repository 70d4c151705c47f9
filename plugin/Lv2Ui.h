#pragma once

#include "plugin/Lv2Instance.h"

#include <lv2/ui/ui.h>

#include <vector>

namespace lv2entry
{
// The plug-in's UI around the framework wrapper's own: it writes every parameter changed inside the
// plug-in to the host's port of that parameter (all of them when it opens), and never a value the host
// already holds.
class Ui
{
public:
    Ui(const LV2UI_Descriptor& innerIn, LV2UI_Handle handleIn, Instance& instanceIn,
       LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn);
    ~Ui();

    LV2UI_Handle innerHandle() const noexcept { return handle; }

    // Tells the host every parameter that changed inside the plug-in, as its port's new value.
    void writeChanges();

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* data);

    const LV2UI_Descriptor& inner;

private:
    LV2UI_Handle handle;
    Instance& instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    std::vector<float> sent;
};
} // namespace lv2entry
