// Switching the phase mode while a sine plays. The old mode fades out, the new one starts from cleared
// histories and its output only begins once its latency has passed (about 0.11 s into linear phase): that
// first output must rise smoothly, not arrive as a step.
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void setPlain(BoomCurlAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

float largestStep(const std::vector<float>& y, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max(1, from); i < std::min((int)y.size(), to); ++i)
        step = std::max(step, std::abs(y[(size_t)i] - y[(size_t)i - 1]));
    return step;
}
} // namespace

// Around each switch, in both directions, the largest sample-to-sample step of the output stays within the
// largest step the same output has while it plays steadily in either mode, plus 15 % (the fades' own slopes
// add a few percent to a 440 Hz sine's).
TEST(ModeSwitch, NoStepInEitherDirection)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, length = 72000, switchAt = 19968; // 1.5 s; the switch 0.42 s in
    struct Row
    {
        float mix, amount;
    };
    for (const auto row : {Row{0, 0}, Row{50, 0}, Row{100, 0}, Row{50, 80}})
        for (const float from : {0.0f, 1.0f})
        {
            SCOPED_TRACE("mix " + std::to_string(row.mix) + ", amount " + std::to_string(row.amount) +
                         (from == 0.0f ? ", into low latency" : ", into linear phase"));
            BoomCurlAudioProcessor p;
            setPlain(p, "mix", row.mix);
            setPlain(p, "amount", row.amount);
            setPlain(p, "phase", from);
            p.prepareToPlay(rate, block);

            std::vector<float> out;
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            for (int pos = 0; pos < length; pos += block)
            {
                if (pos == switchAt)
                    setPlain(p, "phase", 1.0f - from);
                for (int i = 0; i < block; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i,
                                         0.5f * (float)std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                440.0 * (pos + i) / rate));
                p.processBlock(buffer, midi);
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            }

            const int settled = (int)(0.3 * rate); // past a latency, the fades and the ramps
            const float steady = std::max(largestStep(out, switchAt - (int)(0.1 * rate), switchAt),
                                          largestStep(out, switchAt + settled, length));
            ASSERT_GT(steady, 0.01f) << "the sine is playing";
            EXPECT_LE(largestStep(out, switchAt, switchAt + settled), 1.15f * steady);
        }
}
