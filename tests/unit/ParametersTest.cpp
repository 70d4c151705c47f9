/*
 * Checks a real processor's parameters against literal tables: their order, ids, ranges and
 * defaults, the text shown for a value, and the curves of the two frequency controls. Plain values
 * go through the parameter's own conversion to 0..1 and back, so snapping, mapping and text are
 * tested together as a host would meet them. Each test builds its own processor, so no state
 * passes between tests. Adding, reordering or rescaling a parameter means changing these tables
 * too.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Throws on an unknown id, so a mistyped table row fails its test with the id in the message
// instead of dereferencing null.
juce::RangedAudioParameter& param(BoomCurlAudioProcessor& p, const char* id)
{
    auto* result = p.parameters.getParameter(id);
    if (result == nullptr)
        throw std::runtime_error(std::string("no parameter ") + id);
    return *result;
}

// Text shown for a plain value after the parameter has snapped it, as a host sees it.
juce::String textFor(juce::RangedAudioParameter& p, float plain)
{
    return p.getText(p.convertTo0to1(plain), 64);
}

// The round trip through 0..1 applies the parameter's step and limits: 42.26 on "amount" comes
// back as 42.3.
float snapped(juce::RangedAudioParameter& p, float plain)
{
    return p.convertFrom0to1(p.convertTo0to1(plain));
}
} // namespace

TEST(Parameters, LayoutInCreationOrder)
{
    struct Row
    {
        const char* id;
        const char* name;
        float start, end, defaultPlain;
        int numChoices; // 0 for a float parameter
    };
    const Row table[] = {
        {"amount", "Wavefold", 0, 100, 0, 0},   {"drive", "Input", -12, 24, 0, 0},
        {"squash", "Squash", 0, 100, 0, 0},     {"split", "Split", 50, 200, 100, 0},
        {"mode", "Mode", 0, 1, 0, 2},           {"sub", "Sub", -24, 12, 0, 0},
        {"toneon", "Tone On", 0, 1, 0, 2},      {"tone", "Tone", 1500, 16000, 16000, 0},
        {"mix", "Mix", 0, 100, 100, 0},         {"output", "Output", -24, 12, 0, 0},
        {"safety", "Soft Clipper", 0, 1, 0, 2}, {"phase", "Phase", 0, 1, 0, 2},
        {"bypass", "Bypass", 0, 1, 0, 2},
    };

    BoomCurlAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Fatal, because the loop below pairs parameters with table rows by index and relies on both
    // having 13 entries.
    ASSERT_EQ(params.size(), 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE(row.id);
        // The processor hands out base-class pointers; the ranges and plain-value conversions
        // checked below need the ranged type.
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), row.id);
        EXPECT_EQ(p->getName(64), row.name);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().start, row.start);
        EXPECT_FLOAT_EQ(p->getNormalisableRange().end, row.end);
        // The default is stored normalised, so it is converted back to plain units first: 0.5 on
        // "split" becomes 100 Hz.
        EXPECT_NEAR(p->convertFrom0to1(p->getDefaultValue()), row.defaultPlain, 1e-3);
        EXPECT_EQ(p->isAutomatable(), std::string(row.id) != "phase");
        if (row.numChoices > 0)
        {
            EXPECT_EQ(p->getNumSteps(), row.numChoices);
        }
    }
    EXPECT_EQ(processor.getBypassParameter(), processor.parameters.getParameter("bypass"));
}

TEST(Parameters, ValueTextsAndSnapping)
{
    struct Row
    {
        const char* id;
        float plain;
        float expectedValue;
        const char* text;
    };
    // The text is made from the snapped value, and can be coarser than it: "tone" 8805 snaps to
    // 8810 Hz but still reads "8.8 kHz". The lowest "squash" value reads "Off", while one step up
    // already reads "0.1 %".
    const Row table[] = {
        {"amount", 0.0f, 0.0f, "0.0 %"},
        {"amount", 42.26f, 42.3f, "42.3 %"},
        {"drive", -12.0f, -12.0f, "-12.0 dB"},
        {"drive", 0.0f, 0.0f, "0.0 dB"},
        {"squash", 0.0f, 0.0f, "Off"},
        {"squash", 0.1f, 0.1f, "0.1 %"},
        {"split", 70.6f, 71.0f, "71 Hz"},
        {"split", 70.5f, 71.0f, "71 Hz"}, // snapping rounds half away from zero
        {"split", 200.0f, 200.0f, "200 Hz"},
        {"tone", 8804.0f, 8800.0f, "8.8 kHz"},
        {"tone", 8805.0f, 8810.0f, "8.8 kHz"},
        {"tone", 16000.0f, 16000.0f, "16.0 kHz"},
        {"tone", 1500.0f, 1500.0f, "1.5 kHz"},
        {"mode", 1.0f, 1.0f, "Bipolar"},
        {"toneon", 1.0f, 1.0f, "On"},
        {"sub", -24.0f, -24.0f, "-24.0 dB"},
        {"mix", 100.0f, 100.0f, "100.0 %"},
        {"output", 12.0f, 12.0f, "12.0 dB"},
        {"safety", 0.0f, 0.0f, "Off"},
        {"phase", 1.0f, 1.0f, "Low Latency"},
        {"phase", 0.0f, 0.0f, "Linear Phase"},
        {"bypass", 1.0f, 1.0f, "On"},
    };

    BoomCurlAudioProcessor processor;
    for (const auto& row : table)
    {
        SCOPED_TRACE(std::string(row.id) + " " + std::to_string(row.plain));
        auto& p = param(processor, row.id);
        EXPECT_NEAR(snapped(p, row.plain), row.expectedValue, 1e-3);
        EXPECT_EQ(textFor(p, row.plain), row.text);
    }
}

TEST(Parameters, LogarithmicMappings)
{
    BoomCurlAudioProcessor processor;
    auto& split = param(processor, "split");
    auto& tone = param(processor, "tone");

    // s·(e/s)^p and its inverse.
    EXPECT_NEAR(split.convertFrom0to1(0.5f), 100.0f, 1e-3);
    // 100 Hz is the geometric middle of 50 to 200: 50·4^0.5 = 100.
    EXPECT_NEAR(split.getNormalisableRange().convertTo0to1(100.0f), 0.5f, 1e-6);
    // Asks the range rather than the parameter, because the range doesn't snap here: the curve
    // gives about 2710.8 Hz, which the parameter would round to a multiple of 10.
    EXPECT_NEAR(tone.getNormalisableRange().convertFrom0to1(0.25f),
                1500.0f * std::pow(16000.0f / 1500.0f, 0.25f), 1e-2);
    EXPECT_NEAR(tone.getNormalisableRange().convertTo0to1(16000.0f), 1.0f, 1e-6);
    // Values beyond either end are clamped to that end, not rejected.
    EXPECT_FLOAT_EQ(tone.getNormalisableRange().snapToLegalValue(20000.0f), 16000.0f);
    EXPECT_FLOAT_EQ(tone.getNormalisableRange().snapToLegalValue(1000.0f), 1500.0f);

    // Every normalised value lands on a whole number of Hz for split and a multiple of 10 for tone.
    for (int i = 0; i <= 100; ++i)
    {
        // Converting through the parameter includes the snap, and whole numbers of this size are
        // exact in a float, so the checks below can compare for equality.
        const auto s = split.convertFrom0to1((float)i / 100.0f);
        const auto t = tone.convertFrom0to1((float)i / 100.0f);
        EXPECT_EQ(s, std::round(s));
        EXPECT_EQ(t, std::round(t / 10.0f) * 10.0f);
    }
}
