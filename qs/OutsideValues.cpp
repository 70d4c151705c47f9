#include "qs/OutsideValues.h"

#include <cmath>

namespace qs
{
std::optional<double> finiteNumber(const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return std::nullopt;
    const double number = value;
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

float legalPlainValue(const juce::RangedAudioParameter& parameter, double plain)
{
    const auto& range = parameter.getNormalisableRange();
    // Clamped before anything else: a logarithmic range turns a value below its start into NaN, and a
    // double beyond the float range would become infinite.
    const auto clamped = (float)juce::jlimit((double)range.start, (double)range.end, plain);
    return juce::jlimit(range.start, range.end, range.snapToLegalValue(clamped));
}

float currentNormalisedValue(const juce::RangedAudioParameter& parameter)
{
    const float v = parameter.getValue();
    return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : parameter.getDefaultValue();
}

float normalisedFromPlain(const juce::RangedAudioParameter& parameter, double plain)
{
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit(0.0f, 1.0f, range.convertTo0to1(legalPlainValue(parameter, plain)));
}
} // namespace qs
