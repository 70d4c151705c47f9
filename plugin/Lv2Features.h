#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <vector>

// The features and options a host hands the LV2 module, copied so that the entry points can adapt them
// before handing them on to the framework's wrapper.
namespace lv2entry
{
// The host's options, with integer block lengths retyped by their size: 8-byte lengths typed atom:Int
// (Audacity's) become atom:Long, which the wrapper accepts (it refuses to instantiate otherwise).
class OptionsCopy
{
public:
    OptionsCopy(const LV2_Options_Option* options, const LV2_URID_Map& map);

    const LV2_Options_Option* data() const noexcept { return copies.data(); }

private:
    std::vector<LV2_Options_Option> copies;
};

// The host's features by value, and a null-terminated list of pointers to such copies.
std::vector<LV2_Feature> copyFeatures(const LV2_Feature* const* features);
std::vector<const LV2_Feature*> pointersTo(const std::vector<LV2_Feature>& features);

// The data of the feature with that URI; null when the host does not pass it.
const void* featureData(const LV2_Feature* const* features, const char* uri);
} // namespace lv2entry
