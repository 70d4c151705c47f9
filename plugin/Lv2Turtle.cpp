/*
 * Creates the processor once, reads its parameters, programs and latency, and edits the bundle's
 * two Turtle files by plain text search and replace. supplement drives it all: the helpers each
 * build a fragment of Turtle or make one edit, and rewrite carries the result to disk. The edits
 * hang on exact strings, tabs and newlines included, so they need freshly generated files; on a
 * second run the first string is gone and the result is false. Parameter fragments are built
 * before the latency is measured, because measuring moves a parameter.
 */
#include "plugin/Lv2Turtle.h"

#include "plugin/Parameters.h"

#include <cmath>
#include <cstring>

namespace lv2turtle
{
namespace
{
const char* const makerSite = "https://quillonsonic.com";

// The highest sample rate the latency port's range covers. The processor runs at any rate a host asks for,
// so there is no true upper bound: above this rate the latency it reports exceeds the port's maximum. The
// range is only what hosts show of the port (jalv's and lv2info's readout); the port itself always carries
// the real latency, which hosts take as it is for their delay compensation.
constexpr double highestSampleRate = 384000.0;

juce::String number(float value)
{
    return juce::String(value, 6);
}

// Backslashes are doubled first; done second, that step would also double the ones put before the
// quotes.
juce::String quoted(const juce::String& text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// Replaces the first `from` after `after` (from the start when empty) with `to`; false when not found.
bool replaceOnce(juce::String& text, const juce::String& from, const juce::String& to,
                 const juce::String& after = {})
{
    // The search begins at the start of `after`, not behind its end, so `after` only sets how
    // early a match may lie.
    const auto start = after.isEmpty() ? 0 : text.indexOf(after);
    if (start < 0)
        return false;
    const auto at = text.indexOf(start, from);
    if (at < 0)
        return false;
    text = text.replaceSection(at, from.length(), to);
    return true;
}

// Removes the text from `from` up to (not including) `until`; false when either is missing.
bool removeBetween(juce::String& text, const juce::String& from, const juce::String& until)
{
    const auto start = text.indexOf(from);
    const auto end = start < 0 ? -1 : text.indexOf(start, until);
    if (end < 0)
        return false;
    text = text.replaceSection(start, end - start, {});
    return true;
}

// On a logarithmic scale the halfway position is the geometric mean of the ends. From 20 to 20000
// that is about 632, with 6.3 allowed either way, while a linear range gives 10010. A start of
// zero or below has no usable mean.
bool isLogarithmic(const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    if (range.start <= 0.0f)
        return false;
    const auto middle = range.convertFrom0to1(0.5f);
    const auto geometric = std::sqrt(range.start * range.end);
    return std::abs(middle - geometric) < 0.01f * geometric;
}

// Yields the inside of one port's block; supplement adds the brackets. The default is the
// parameter's value at the moment of the call, so the processor must still hold its initial
// values.
juce::String controlPort(const juce::RangedAudioParameter& p, uint32_t index)
{
    const auto& range = p.getNormalisableRange();
    juce::String port;
    port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << (int)index << " ;\n"
         << "\t\tlv2:symbol " << quoted(p.getParameterID()) << " ;\n"
         << "\t\tlv2:name " << quoted(p.getName(1024)) << " ;\n"
         << "\t\tlv2:default " << number(p.convertFrom0to1(p.getValue())) << " ;\n"
         << "\t\tlv2:minimum " << number(range.start) << " ;\n"
         << "\t\tlv2:maximum " << number(range.end) << " ;\n";

    juce::StringArray properties;
    // A choice's plain value is its index, so the labels Off and On become scale points 0 and 1;
    // that exact pair also counts as a toggle.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&p))
    {
        properties.add("lv2:integer");
        properties.add("lv2:enumeration");
        if (choice->choices == juce::StringArray{"Off", "On"})
            properties.add("lv2:toggled");
        port << "\t\tlv2:scalePoint ";
        for (int i = 0; i < choice->choices.size(); ++i)
            port << (i == 0 ? "" : " , ") << "[ rdfs:label " << quoted(choice->choices[i]) << " ; rdf:value "
                 << i << " ]";
        port << " ;\n";
    }
    if (isLogarithmic(p))
        properties.add("pprop:logarithmic");
    if (!p.isAutomatable())
        properties.add("pprop:notAutomatic");
    if (!properties.isEmpty())
        port << "\t\tlv2:portProperty " << properties.joinIntoString(" , ") << " ;\n";
    return port;
}

// The parameters' values a program sets, as the preset's port values (the state carries the program
// itself; these let a host show and keep the values it loads).
juce::String presetPortValues(juce::AudioProcessor& processor, int program)
{
    juce::StringArray entries;
    // The trip to normalised and back writes the value as the parameter's range would hold it,
    // clamped and snapped. An id that matches no parameter adds nothing.
    for (const auto& [id, plain] : boomcurl::programs[(size_t)program].values)
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->getParameterID() == id)
                entries.add("[ lv2:symbol " + quoted(id) + " ; pset:value " +
                            number(ranged->convertFrom0to1(ranged->convertTo0to1(plain))) + " ]");
    return entries.joinIntoString(" ,\n\t\t");
}

// Prepares the processor at the highest rate with phase at 0 and then at 1, and keeps the larger
// latency. The parameter is set before prepareToPlay, which publishes the latency read right after
// it, and ends at its default.
int highestLatency(juce::AudioProcessor& processor)
{
    int highest = 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr || ranged->getParameterID() != boomcurl::ParamIds::phase)
            continue;
        for (const auto mode : {0.0f, 1.0f})
        {
            ranged->setValueNotifyingHost(mode);
            processor.prepareToPlay(highestSampleRate, 512);
            highest = juce::jmax(highest, processor.getLatencySamples());
            processor.releaseResources();
        }
        ranged->setValueNotifyingHost(ranged->getDefaultValue());
    }
    return highest;
}

// The edit works on a copy in memory, so when it returns false the file stays as it was. A missing
// or empty file gives false too.
bool rewrite(const juce::File& file, const std::function<bool(juce::String&)>& edit)
{
    auto text = file.loadFileAsString();
    if (text.isEmpty() || !edit(text))
        return false;
    return file.replaceWithText(text, false, false, "\n");
}

// Counts from the end of the version: 2.5.7 gives minor 5 and micro 7.
juce::String versionTriples()
{
    const auto parts = juce::StringArray::fromTokens(JucePlugin_VersionString, ".", "");
    const auto part = [&](int fromBack) { return parts[parts.size() - fromBack].getIntValue(); };
    return "\tlv2:minorVersion " + juce::String(part(2)) + " ;\n\tlv2:microVersion " + juce::String(part(1)) +
           " ;\n";
}
} // namespace

// With two inputs and two outputs, audio is 4, which puts input at 4, latency at 6 and the first
// parameter at 9.
PortIndices portIndices(juce::AudioProcessor& processor)
{
    const auto audio =
        (uint32_t)(processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
    return {audio,
            audio + 1,
            audio + 2,
            audio + 3,
            audio + 4,
            audio + 5,
            (uint32_t)processor.getParameters().size()};
}

bool supplement(const juce::File& library)
{
    // Declared first so that it is destroyed last: the processor's timer needs the message
    // manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    const std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    if (processor == nullptr)
        return false;
    // Has to precede portIndices, which counts the channels of the enabled buses.
    processor->enableAllBuses();
    const auto ports = portIndices(*processor);

    juce::String controlPorts;
    // Each fragment starts by closing the port before it, so the first continues the generated
    // list and the last is closed by the bracket already in the file.
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            controlPorts << "\t] , [\n"
                         << controlPort(*ranged, ports.firstParameter + (uint32_t)p->getParameterIndex());
    const auto latencyRange =
        "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " + juce::String(highestLatency(*processor)) + " ;\n";

    const auto maintainer = juce::String("\tdoap:homepage <") + makerSite + "> ;\n" +
                            "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name " +
                            quoted(JucePlugin_Manufacturer) + " ;\n\t\tfoaf:homepage <" + makerSite +
                            "> ;\n\t] ;\n";

    const auto dspOk = rewrite(
        library.getSiblingFile("dsp.ttl"),
        [&](juce::String& ttl)
        {
            auto ok = replaceOnce(ttl, "\ta lv2:Plugin ;\n", "\ta lv2:Plugin , lv2:DistortionPlugin ;\n");
            const auto start = ttl.indexOf("\tdoap:maintainer [\n");
            const auto end = start < 0 ? -1 : ttl.indexOf(start, "\t] ;\n");
            ok = ok && end > 0;
            if (ok)
                ttl = ttl.replaceSection(start, end + (int)std::strlen("\t] ;\n") - start, maintainer);
            ok = ok && removeBetween(ttl, "\tpatch:writable\n", "\tlv2:port [\n");
            // Anchored on the latency symbol so that a frame unit on an earlier port is not
            // matched.
            ok = ok && replaceOnce(ttl, "\t\tunits:unit units:frame ;\n",
                                   "\t\tunits:unit units:frame ;\n" + latencyRange,
                                   "\t\tlv2:symbol \"latency\" ;\n");
            ok = ok && replaceOnce(ttl, "\t] ;\n\topts:supportedOption",
                                   controlPorts + "\t] ;\n\topts:supportedOption");
            return ok;
        });

    const auto manifestOk =
        rewrite(library.getSiblingFile("manifest.ttl"),
                [&](juce::String& ttl)
                {
                    auto ok = replaceOnce(ttl, "\trdfs:seeAlso <dsp.ttl> .\n",
                                          versionTriples() + "\trdfs:seeAlso <dsp.ttl> .\n");
                    for (int i = 0; ok && i < processor->getNumPrograms(); ++i)
                    {
                        const auto program = "\"" + juce::String(i) + "\"^^xsd:int ; ] .\n";
                        // The statement's final dot becomes a semicolon so that lv2:port can
                        // follow. The quote before the number keeps program 1 from matching 11.
                        ok = replaceOnce(ttl, program,
                                         "\"" + juce::String(i) + "\"^^xsd:int ; ] ;\n\tlv2:port " +
                                             presetPortValues(*processor, i) + " .\n");
                    }
                    return ok;
                });
    // The manifest is edited even when dsp.ttl was not; only both together count as success.
    return dspOk && manifestOk;
}
} // namespace lv2turtle
