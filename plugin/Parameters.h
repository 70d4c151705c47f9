#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The plug-in's parameters, in the order the host sees them, and its two programs.
namespace boomcurl
{
namespace ParamIds
{
inline constexpr const char* amount = "amount";
inline constexpr const char* drive = "drive";
inline constexpr const char* squash = "squash";
inline constexpr const char* split = "split";
inline constexpr const char* mode = "mode";
inline constexpr const char* sub = "sub";
inline constexpr const char* toneon = "toneon";
inline constexpr const char* tone = "tone";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* safety = "safety";
inline constexpr const char* phase = "phase";
inline constexpr const char* bypass = "bypass";
} // namespace ParamIds

inline constexpr int numParameters = 13;

// Creation order: the host lists the parameters in exactly this order.
inline constexpr std::array<const char*, numParameters> parameterIdsInOrder = {
    ParamIds::amount, ParamIds::drive,  ParamIds::squash, ParamIds::split, ParamIds::mode,
    ParamIds::sub,    ParamIds::toneon, ParamIds::tone,   ParamIds::mix,   ParamIds::output,
    ParamIds::safety, ParamIds::phase,  ParamIds::bypass};

inline constexpr int parameterVersionHint = 1;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Value texts, shared by the parameters and anything that shows a value the same way.
juce::String formatOneDecimal(float value);

struct ProgramValue
{
    const char* id;
    float plainValue;
};

struct Program
{
    const char* name;
    std::array<ProgramValue, 11> values; // phase and bypass are not part of a program
};

inline constexpr int numPrograms = 2;
extern const std::array<Program, numPrograms> programs;

} // namespace boomcurl
