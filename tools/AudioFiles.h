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

// A writer on the new file `file`; null when it cannot be created. bits: 16 or 24 (integer) or 32 (float,
// WAV only). `failed` is set when any of the file's writes fails or comes up short, including the last
// ones, made when the writer is destroyed.
std::unique_ptr<juce::AudioFormatWriter> createWriter(Container container, const juce::File& file,
                                                      double sampleRate, int channels, int bits,
                                                      std::shared_ptr<bool> failed);

// True when both name the same existing file (through symbolic and hard links alike).
bool sameFile(const juce::File& a, const juce::File& b);
} // namespace AudioFiles
