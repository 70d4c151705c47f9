/*
 * Builds the parameter layout for the processor's value tree and the table of the two programs.
 * Small helpers create the linear and choice parameters and the logarithmic ranges, and the float
 * parameters carry a function that turns their value into text. The order of the layout.add calls
 * must stay the same as parameterIdsInOrder. The program table holds plain values in the units of
 * these ranges, not 0..1.
 */
#include "plugin/Parameters.h"

#include <cmath>

namespace boomcurl
{
namespace
{
using Attributes = juce::AudioParameterFloatAttributes;

juce::ParameterID pid(const char* id)
{
    return {id, parameterVersionHint};
}

// Logarithmic range s·(e/s)^p with a custom snapping rule.
juce::NormalisableRange<float> logRange(float start, float end,
                                        std::function<float(float, float, float)> snap)
{
    // The middle position gives the geometric mean: for 50 to 200, 50·4^0.5 = 100. The inverse
    // takes logarithms, so the start and the value must both be above zero.
    return {start, end, [](float s, float e, float p) { return s * std::pow(e / s, p); },
            [](float s, float e, float v) { return std::log(v / s) / std::log(e / s); }, std::move(snap)};
}

std::unique_ptr<juce::AudioParameterFloat> linearParam(const char* id, const char* name, float start,
                                                       float end, float defaultValue,
                                                       std::function<juce::String(float, int)> text)
{
    // Values snap to steps of 0.1, the same precision as formatOneDecimal shows.
    return std::make_unique<juce::AudioParameterFloat>(
        pid(id), name, juce::NormalisableRange<float>(start, end, 0.1f), defaultValue,
        Attributes().withStringFromValueFunction(std::move(text)));
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam(const char* id, const char* name,
                                                        juce::StringArray choices, bool automatable = true)
{
    // The default is index 0, so the order of the choices decides it: listing "On" first would
    // change what a new instance starts with.
    return std::make_unique<juce::AudioParameterChoice>(
        pid(id), name, std::move(choices), 0,
        juce::AudioParameterChoiceAttributes().withAutomatable(automatable));
}

juce::String withUnit(float value, const char* unit)
{
    return formatOneDecimal(value) + unit;
}
} // namespace

juce::String formatOneDecimal(float value)
{
    auto text = juce::String(value, 1);
    // A small negative value such as -0.04 rounds to "-0.0"; the sign is dropped here.
    return text == "-0.0" ? juce::String("0.0") : text;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto percent = [](float v, int) { return withUnit(v, " %"); };
    const auto decibels = [](float v, int) { return withUnit(v, " dB"); };

    layout.add(linearParam(ParamIds::amount, "Wavefold", 0.0f, 100.0f, 0.0f, percent));
    layout.add(linearParam(ParamIds::drive, "Input", -12.0f, 24.0f, 0.0f, decibels));
    layout.add(linearParam(ParamIds::squash, "Squash", 0.0f, 100.0f, 0.0f,
                           [](float v, int) { return v <= 0.0f ? juce::String("Off") : withUnit(v, " %"); }));

    // Round half away from zero when snapping, ties to even when showing the value.
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        pid(ParamIds::split), "Split",
        logRange(50.0f, 200.0f, [](float, float, float v) { return std::round(v); }), 100.0f,
        Attributes().withStringFromValueFunction([](float v, int)
                                                 { return juce::String((int)std::nearbyint(v)) + " Hz"; })));

    layout.add(choiceParam(ParamIds::mode, "Mode", {"Unipolar", "Bipolar"}));
    layout.add(linearParam(ParamIds::sub, "Sub", -24.0f, 12.0f, 0.0f, decibels));
    layout.add(choiceParam(ParamIds::toneon, "Tone On", {"Off", "On"}));

    // Snaps to 10 Hz, so 8804 becomes 8800, and is shown in kHz, as 8.8. The clamp keeps the
    // rounded value inside the range.
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        pid(ParamIds::tone), "Tone",
        logRange(1500.0f, 16000.0f,
                 [](float s, float e, float v) { return juce::jlimit(s, e, std::round(v / 10.0f) * 10.0f); }),
        16000.0f,
        Attributes().withStringFromValueFunction([](float v, int)
                                                 { return withUnit(v / 1000.0f, " kHz"); })));

    layout.add(linearParam(ParamIds::mix, "Mix", 0.0f, 100.0f, 100.0f, percent));
    layout.add(linearParam(ParamIds::output, "Output", -24.0f, 12.0f, 0.0f, decibels));
    layout.add(choiceParam(ParamIds::safety, "Soft Clipper", {"Off", "On"}));
    // The one parameter declared as not automatable.
    layout.add(choiceParam(ParamIds::phase, "Phase", {"Linear Phase", "Low Latency"}, false));
    layout.add(choiceParam(ParamIds::bypass, "Bypass", {"Off", "On"}));

    return layout;
}

// The position in this table is the program index the host uses. Entries are looked up by id, so
// their order within a program does not matter. For a choice the value is its index: mode 0 is
// "Unipolar", safety 1 is "On".
const std::array<Program, numPrograms> programs = {{
    {"Full Reset",
     {{{ParamIds::amount, 0.0f},
       {ParamIds::drive, 0.0f},
       {ParamIds::squash, 0.0f},
       {ParamIds::split, 100.0f},
       {ParamIds::mode, 0.0f},
       {ParamIds::sub, 0.0f},
       {ParamIds::toneon, 1.0f},
       {ParamIds::tone, 16000.0f},
       {ParamIds::mix, 100.0f},
       {ParamIds::output, 0.0f},
       {ParamIds::safety, 0.0f}}}},
    {"Original",
     {{{ParamIds::amount, 80.0f},
       {ParamIds::drive, 0.0f},
       {ParamIds::squash, 50.0f},
       {ParamIds::split, 100.0f},
       {ParamIds::mode, 0.0f},
       {ParamIds::sub, 0.0f},
       {ParamIds::toneon, 1.0f},
       {ParamIds::tone, 8800.0f},
       {ParamIds::mix, 100.0f},
       {ParamIds::output, 0.0f},
       {ParamIds::safety, 1.0f}}}},
}};

} // namespace boomcurl
