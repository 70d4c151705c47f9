#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio files boomcurl-render reads and writes: WAV, AIFF and FLAC in, WAV and FLAC out.
namespace AudioFiles
{
enum class Container
{
    wav,
    flac
};

// Opens `file` by its content (whatever its extension) and checks what its header announces: one or two
// channels, a sample rate from 8 to 384 kHz, and no more frames than the file can hold; a FLAC stream is
// decoded in full once to check that every frame is whole and that it holds the frames it announces. Null
// with one sentence in `error` when it cannot be processed.
std::unique_ptr<juce::AudioFormatReader> openInput(const juce::File& file, juce::String& error);

// The container a file name asks for: FLAC for ".flac" (any case), WAV otherwise.
Container containerForName(const juce::File& file);

// The container of an opened input (its own format when that can be written, else WAV).
Container containerOf(const juce::AudioFormatReader& reader);

juce::String extensionOf(Container container);

// A writer on `stream` (taken over in any case). bits: 16 or 24 (integer) or 32 (float, WAV only).
std::unique_ptr<juce::AudioFormatWriter> createWriter(Container container,
                                                      std::unique_ptr<juce::OutputStream> stream,
                                                      double sampleRate, int channels, int bits);

// True when both name the same existing file (through symbolic and hard links alike).
bool sameFile(const juce::File& a, const juce::File& b);
} // namespace AudioFiles
