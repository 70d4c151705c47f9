#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace qs
{
// Parameter values read from outside (host states, session blocks, preset files) are numbers in text that
// anyone may have written. These turn them into values a parameter can take.

// The number a property or attribute holds (the framework's reading: the number at the start of a text,
// 0 when there is none); nothing when it is missing or not finite ("nan", "inf", 1e400).
std::optional<double> finiteNumber(const juce::var& value);

// A finite plain value clamped into the parameter's range, then snapped to a legal value as the host
// would snap it.
float legalPlainValue(const juce::RangedAudioParameter& parameter, double plain);

// A parameter's current normalised value as the session stores and writes it: clamped to 0..1, and its
// default if a host has handed it a NaN.
float currentNormalisedValue(const juce::RangedAudioParameter& parameter);

// The normalised (0..1) value of a legal plain value.
float normalisedFromPlain(const juce::RangedAudioParameter& parameter, double plain);
} // namespace qs
