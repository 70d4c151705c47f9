#pragma once

// boomcurl-render run as a separate program, the way the demo and users run it: a temporary folder, files
// written and read back, the program started with arguments.
#include "support/RunProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

class RenderTool : public ::testing::Test
{
protected:
    juce::TemporaryFile dirHolder;
    juce::File dir;

    void SetUp() override
    {
        dir = dirHolder.getFile();
        ASSERT_TRUE(dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    // Names are joined literally: "~x.wav" is a file in the folder, not in the home folder.
    juce::File file(const juce::String& name) const { return juce::File(dir.getFullPathName() + "/" + name); }

    // Writes `buffer` as WAV (32-bit float unless `bits` says otherwise) or, with flac set, as FLAC.
    static void writeAudio(const juce::File& f, const juce::AudioBuffer<float>& buffer, double rate,
                           int bits = 32, bool flac = false)
    {
        std::unique_ptr<juce::AudioFormat> format;
        if (flac)
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        f.deleteFile(); // an output stream on an existing file would append to it
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format->createWriterFor(stream.get(), rate, (unsigned)buffer.getNumChannels(), bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }

    // Writes seeded noise as a 32-bit float WAV, so that a pass-through can be compared bit for bit.
    juce::AudioBuffer<float> writeNoise(const juce::File& f, int channels, int frames, double rate = 48000.0)
    {
        juce::AudioBuffer<float> buffer(channels, frames);
        juce::Random random(channels * 1000 + frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        writeAudio(f, buffer, rate);
        return buffer;
    }

    // Opens any of the formats the renderer writes, by content.
    static std::unique_ptr<juce::AudioFormatReader> read(const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(f.createInputStream()));
    }

    static juce::AudioBuffer<float> readAll(const juce::File& f)
    {
        auto reader = read(f);
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    ProcessResult render(std::vector<std::string> args) const
    {
        args.insert(args.begin(), BOOMCURL_RENDER_EXE);
        return runProcess(args);
    }

    std::string path(const juce::String& name) const { return file(name).getFullPathName().toStdString(); }
};
