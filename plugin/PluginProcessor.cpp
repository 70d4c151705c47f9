#include "plugin/PluginProcessor.h"
#include "plugin/StateBlock.h"
#include "qs/OutsideValues.h"
#include "ui/PluginEditor.h"
#include "ui/WindowSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
// How long after a state load a re-selection of the same program is ignored.
constexpr std::uint32_t sameProgramGuardMs = 3000;
} // namespace

BoomCurlAudioProcessor::BoomCurlAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "BoomCurlState", boomcurl::createParameterLayout()),
      engine(engineParameters(parameters))
{
    // Looked up once, so that the block callback reads an atomic and needs no search by id.
    bypassValue = parameters.getRawParameterValue(boomcurl::ParamIds::bypass);
    jassert(bypassValue != nullptr);

    // The session is handed this processor, so it is created after the tree and the engine.
    session = std::make_unique<qs::Session>(*this, sessionConfig());
    latencyWatch.startTimerHz(30);
}

qs::Session::Config BoomCurlAudioProcessor::sessionConfig()
{
    using namespace boomcurl::ParamIds;
    qs::Session::Config config;
    config.company = "Quillon Sonic";
    config.product = "BoomCurl";
    config.version = "1.1.0";
    config.presetIds = {amount, drive, squash, split, mode, sub, tone, mix, output, safety};
    config.historyIds = config.presetIds;
    config.historyIds.add(phase);
    for (const auto& program : boomcurl::programs)
    {
        qs::Session::FactoryPreset preset;
        preset.name = program.name;
        for (const auto& [id, value] : program.values)
            preset.values[id] = value;
        config.factoryPresets.push_back(std::move(preset));
    }
    config.onFactoryPresetLoaded = [this](int index)
    {
        currentProgram.store(index);
        updateHostDisplay(ChangeDetails().withProgramChanged(true));
        hostLink.programChosen(index);
    };
    return config;
}

BoomCurlAudioProcessor::~BoomCurlAudioProcessor()
{
    latencyWatch.stopTimer();
    {
        const std::lock_guard<std::mutex> held(announcerLock);
        closing = true;
        if (announcer.joinable())
            announcer.join();
    }
    cancelPendingUpdate();
    session.reset();
}

// Static because it runs in the constructor's initialiser list, while the processor is still being
// built. Bypass is not passed here: it reaches the engine as a target with each block.
boomcurl::EngineParameters BoomCurlAudioProcessor::engineParameters(juce::AudioProcessorValueTreeState& tree)
{
    using namespace boomcurl::ParamIds;
    boomcurl::EngineParameters p;
    p.amount = tree.getRawParameterValue(amount);
    p.drive = tree.getRawParameterValue(drive);
    p.squash = tree.getRawParameterValue(squash);
    p.split = tree.getRawParameterValue(split);
    p.mode = tree.getRawParameterValue(mode);
    p.sub = tree.getRawParameterValue(sub);
    p.tone = tree.getRawParameterValue(tone);
    p.mix = tree.getRawParameterValue(mix);
    p.output = tree.getRawParameterValue(output);
    p.safety = tree.getRawParameterValue(safety);
    p.phase = tree.getRawParameterValue(phase);
    return p;
}

const juce::String BoomCurlAudioProcessor::getName() const
{
    return "BoomCurl";
}

void BoomCurlAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedSampleRate = sampleRate;
    // A host that announces 0 samples still gets a block size of 1.
    preparedBlockSize = juce::jmax(1, maximumExpectedSamplesPerBlock);

    bypassTarget = bypassValue->load(std::memory_order_relaxed) > 0.5f ? 1.0f : 0.0f;
    engine.prepare(sampleRate, preparedBlockSize, bypassTarget > 0.5f);

    // The latency is set directly below, so an update still waiting has nothing left to report.
    cancelPendingUpdate();
    setLatencySamples(engine.getPublishedLatency());
}

void BoomCurlAudioProcessor::releaseResources() {}

void BoomCurlAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypassTarget = bypassValue->load(std::memory_order_relaxed) > 0.5f ? 1.0f : 0.0f;
    runAudioPath(buffer);
}

void BoomCurlAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A bypassing host still runs the path, which crossfades to the aligned dry signal and keeps the
    // reported latency.
    bypassTarget = 1.0f;
    runAudioPath(buffer);
}

void BoomCurlAudioProcessor::runAudioPath(juce::AudioBuffer<float>& buffer)
{
    reopenGuard.blockStarted();
    engine.process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(),
                   bypassTarget);
}

void BoomCurlAudioProcessor::LatencyWatch::timerCallback()
{
    if (owner.engine.takeLatencyChange())
        owner.triggerAsyncUpdate(); // the host hears of the new latency from the message thread
    if (const int program = owner.reopenGuard.takeAnnouncement(); program >= 0)
    {
        const std::lock_guard<std::mutex> held(owner.announcerLock);
        if (owner.closing)
            return;
        if (owner.announcer.joinable())
            owner.announcer.join();
        owner.announcer = std::thread([&p = owner, program] { p.announceRestoredValues(program); });
    }
}

void BoomCurlAudioProcessor::handleAsyncUpdate()
{
    // Read now and not carried along with the trigger, so several changes in a row end in one
    // report of the latest figure.
    const auto latency = engine.getPublishedLatency();
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

double BoomCurlAudioProcessor::getTailLengthSeconds() const
{
    return 0.25;
}

void BoomCurlAudioProcessor::reset()
{
    engine.requestReset();
}

juce::AudioProcessorParameter* BoomCurlAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter(boomcurl::ParamIds::bypass);
}

juce::AudioProcessorEditor* BoomCurlAudioProcessor::createEditor()
{
    bcui::prepareWindowSystem(); // before the framework's first window of the plug-in
    return new BoomCurlAudioProcessorEditor(*this);
}

void BoomCurlAudioProcessor::setCurrentProgram(int index)
{
    index = juce::jlimit(0, boomcurl::numPrograms - 1, index);

    const bool justRestored =
        stateLoaded.load() && juce::Time::getMillisecondCounter() - stateLoadTime.load() < sameProgramGuardMs;
    // A host restoring a project often re-selects the stored program right after the state, or hands its
    // own program change from before the state to the audio thread after it: neither may overwrite the
    // restored values.
    if (justRestored && (index == currentProgram.load() || reopenGuard.isOverridden(index)))
        return;

    currentProgram.store(index);
    applyProgram(index);
    // After the values: a block in between still finds the change not yet met by a block.
    reopenGuard.hostProgramApplied(index);
    if (session != nullptr)
        session->requestFactoryPreset(index);
}

void BoomCurlAudioProcessor::announceRestoredValues(int program)
{
    for (const auto& [id, plainValue] : boomcurl::programs[(size_t)program].values)
    {
        auto* param = parameters.getParameter(id);
        const auto* slot =
            std::find_if(boomcurl::parameterIdsInOrder.begin(), boomcurl::parameterIdsInOrder.end(),
                         [id = id](const char* other) { return std::strcmp(id, other) == 0; });
        if (param == nullptr || slot == boomcurl::parameterIdsInOrder.end())
            continue;
        const float restored = restoredValues[(size_t)(slot - boomcurl::parameterIdsInOrder.begin())].load();
        const float programs = qs::normalisedFromPlain(*param, plainValue);
        const float now = param->getValue();
        // Only where the host was told another value than the restored one, and only while the parameter
        // holds one of the two: anything else is a change made since (the user's, or automation).
        const auto same = [](float a, float b) { return std::abs(a - b) <= 1.0e-6f; };
        if (!same(restored, programs) && (same(now, restored) || same(now, programs)))
            param->setValueNotifyingHost(restored);
    }
}

void BoomCurlAudioProcessor::applyProgram(int index)
{
    for (const auto& [id, plainValue] : boomcurl::programs[(size_t)index].values)
    {
        // The table holds plain values but the host is told normalised ones: split 100 in 50..200
        // becomes log(2)/log(4) = 0.5.
        if (auto* param = parameters.getParameter(id))
            param->setValueNotifyingHost(qs::normalisedFromPlain(*param, plainValue));
    }
}

const juce::String BoomCurlAudioProcessor::getProgramName(int index)
{
    // Any index other than 1 gives the first name, so a bad index cannot read past the table.
    return boomcurl::programs[index == 1 ? 1u : 0u].name;
}

void BoomCurlAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl(stateTreeLock);
    // The copy is independent of the live tree, so what is added below goes into the saved block
    // only.
    auto state = parameters.copyState(); // copied under the tree's lock
    // Every parameter's value, written out explicitly: the tree itself only holds values that changed
    // since it was loaded (a state without some PARAMs would otherwise be saved with empty ones).
    for (const auto* id : boomcurl::parameterIdsInOrder)
    {
        auto child = state.getChildWithProperty("id", id);
        if (!child.isValid())
        {
            child = juce::ValueTree("PARAM");
            child.setProperty("id", id, nullptr);
            state.appendChild(child, nullptr);
        }
        // A host can hand a parameter a NaN; the state then keeps the parameter's default instead.
        const float value = parameters.getRawParameterValue(id)->load();
        auto* param = parameters.getParameter(id);
        child.setProperty("value",
                          std::isfinite(value) ? value : param->convertFrom0to1(param->getDefaultValue()),
                          nullptr);
    }
    state.setProperty("program", currentProgram.load(), nullptr);
    state.setProperty("stateVersion", stateVersion, nullptr);
    if (session != nullptr)
        state.appendChild(session->getState(), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void BoomCurlAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Anything malformed comes back empty and is ignored.
    const auto xml = boomcurl::parseStateBlock(data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString()) // case included
        return;

    auto tree = juce::ValueTree::fromXml(*xml);
    const int version = tree.getProperty("stateVersion", 0);

    // The first session block is the one; every other child that is not a PARAM goes.
    juce::ValueTree sessionState;
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild(i);
        if (child.hasType("QuillonSession"))
            sessionState = child;
        if (!child.hasType("PARAM"))
            tree.removeChild(i, nullptr);
    }
    sanitiseParameterChildren(tree);

    const auto firstWithId = [&tree](const char* id) { return tree.getChildWithProperty("id", id); };
    if (version < 1)
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild(i).getProperty("id").toString() == "fold")
                tree.removeChild(i, nullptr);
    if (version < 2)
    {
        // Older versions could switch the tone filter off; it now always runs, so "off" becomes fully open.
        auto toneOn = firstWithId(boomcurl::ParamIds::toneon);
        if (!toneOn.isValid() || (double)toneOn.getProperty("value", 0.0) < 0.5)
        {
            auto tone = firstWithId(boomcurl::ParamIds::tone);
            if (tone.isValid())
                tone.setProperty("value", 16000.0, nullptr);
        }
        if (toneOn.isValid())
            toneOn.setProperty("value", 1.0, nullptr);
    }
    tree.setProperty("stateVersion", stateVersion, nullptr);

    const int program = juce::jlimit(0, boomcurl::numPrograms - 1, (int)tree.getProperty("program", 0));
    currentProgram.store(program);
    stateLoadTime.store(juce::Time::getMillisecondCounter());
    stateLoaded.store(true);

    {
        const juce::ScopedLock sl(stateTreeLock);
        parameters.replaceState(tree);
    }

    if (session != nullptr)
    {
        if (sessionState.isValid())
            session->restoreState(sessionState);
        else
            session->resetForProgram(program);
    }

    for (size_t i = 0; i < restoredValues.size(); ++i)
        restoredValues[i].store(parameters.getParameter(boomcurl::parameterIdsInOrder[i])->getValue());
    reopenGuard.stateRestored();
}

bool BoomCurlAudioProcessor::claimIntro()
{
    // Test and set happen under one lock, so two callers cannot both be told true.
    const juce::ScopedLock sl(stateTreeLock);
    auto& state = parameters.state;
    if ((bool)state.getProperty("introPlayed", false))
        return false;
    state.setProperty("introPlayed", true, nullptr);
    return true;
}

void BoomCurlAudioProcessor::sanitiseParameterChildren(juce::ValueTree& tree) const
{
    juce::StringArray seen;
    // The index moves on only when a child is kept, because a removal shifts the next child into
    // the same place.
    for (int i = 0; i < tree.getNumChildren();)
    {
        auto child = tree.getChild(i);
        const auto id = child.getProperty("id").toString();
        auto* param = parameters.getParameter(id);
        if (param == nullptr || seen.contains(id))
        {
            tree.removeChild(i, nullptr); // unknown, or a repeat (the framework would take the last one)
            continue;
        }
        seen.add(id);
        // Rebuilt with the id and the value only. A missing or non-finite value is left out, so the
        // parameter tree takes the parameter's default, as for any PARAM without a value.
        juce::ValueTree clean("PARAM");
        clean.setProperty("id", id, nullptr);
        // An out-of-range number is clamped, not dropped: split 300 becomes 200.
        if (const auto plain = qs::finiteNumber(child.getProperty("value")))
            clean.setProperty("value", qs::legalPlainValue(*param, *plain), nullptr);
        tree.removeChild(i, nullptr);
        tree.addChild(clean, i, nullptr);
        ++i;
    }
}

bool BoomCurlAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Mono to mono and stereo to stereo are accepted; mono to stereo is not.
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BoomCurlAudioProcessor();
}
