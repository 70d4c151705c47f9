/*
 * Copies the host's null-terminated feature list and its zero-key-terminated options into vectors
 * that can be changed, and rebuilds the terminated forms LV2 expects. The copies are shallow:
 * values and data still belong to the host.
 */
#include "plugin/Lv2Features.h"

#include <lv2/atom/atom.h>

#include <cstdint>
#include <cstring>

namespace lv2entry
{
OptionsCopy::OptionsCopy(const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    const auto intType = map.map(map.handle, LV2_ATOM__Int);
    const auto longType = map.map(map.handle, LV2_ATOM__Long);
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
    {
        auto copy = *o;
        if ((copy.type == intType || copy.type == longType) && copy.value != nullptr)
        {
            // The size decides: 8 bytes typed Int become Long, 4 bytes typed Long become Int.
            if (copy.size == sizeof(int64_t))
                copy.type = longType;
            else if (copy.size == sizeof(int32_t))
                copy.type = intType;
        }
        copies.push_back(copy);
    }
    // The zero key ends the list, so data() is valid even for null options.
    copies.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
}

std::vector<LV2_Feature> copyFeatures(const LV2_Feature* const* features)
{
    std::vector<LV2_Feature> result;
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        result.push_back(**f);
    return result;
}

// The pointers are valid only while the given vector lives unresized.
std::vector<const LV2_Feature*> pointersTo(const std::vector<LV2_Feature>& features)
{
    std::vector<const LV2_Feature*> result;
    for (auto& f : features)
        result.push_back(&f);
    result.push_back(nullptr);
    return result;
}

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}
} // namespace lv2entry
