#include "ui/PluginEditor.h"

#include "ui/EditorSettings.h"
#include "ui/Fonts.h"

#include <BoomCurlPictures.h>

#include <cmath>

namespace
{
// Decoded straight from the embedded data, without the framework's image cache: the cache keeps a timer
// running that would still be running when a host unloads the plug-in from a thread of its own.
juce::Image embeddedPicture(const void* data, int size)
{
    return juce::ImageFileFormat::loadFrom(data, (size_t)size); // empty if it cannot be decoded
}
} // namespace

BoomCurlAudioProcessorEditor::BoomCurlAudioProcessorEditor(BoomCurlAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p)
{
    // The framework's attachment calls back without a time stamp: the frame is stamped on arrival.
    frameClock = std::make_unique<juce::VBlankAttachment>(
        this, [this] { frameTick(juce::Time::getMillisecondCounterHiRes() / 1000.0); });
    setLookAndFeel(&lookAndFeel);

    productLogo = embeddedPicture(BoomCurlPictures::logoproduct_png, BoomCurlPictures::logoproduct_pngSize);
    makerLogo = embeddedPicture(BoomCurlPictures::logomaker_png, BoomCurlPictures::logomaker_pngSize);

    content.setVisible(true);
    addAndMakeVisible(content);

    panel = std::make_unique<FunView>(processor);
    panel->setLogo(productLogo);
    // The panel is built before updateNotice and destroyed after it, so its callbacks check the
    // pointer.
    panel->setUpdateLinkCallback(
        [this]
        {
            if (updateNotice != nullptr)
                updateNotice->showIfUpdateAvailable();
        });
    panel->setUpdateStatusSource(
        [this]
        {
            return updateNotice != nullptr ? FunView::UpdateStatus{updateNotice->isUpdateAvailable(),
                                                                   updateNotice->getChangeCount()}
                                           : FunView::UpdateStatus{};
        });
    content.addAndMakeVisible(*panel);

    updateNotice = std::make_unique<bcui::UpdateNotice>();
    updateNotice->setLogo(productLogo);
    content.addChildComponent(*updateNotice);

    qs::Toolbar::Options options;
    options.logo = makerLogo;
    options.typeface = bcui::EmbeddedFonts::toolbarTypeface();
    options.productName = "BoomCurl";
    options.version = "1.1.0";
    options.websiteUrl = juce::URL("https://quillonsonic.com");
    options.getNewestVersion = [this]
    { return updateNotice != nullptr ? updateNotice->getNewestVersion() : juce::String(); };
    options.showUpdateNotice = [this]
    {
        if (updateNotice != nullptr)
            updateNotice->showIfUpdateAvailable();
    };
    options.getScale = [this] { return uiScale; };
    options.setScale = [this](float s) { setScale(s); };
    toolbar = std::make_unique<qs::Toolbar>(processor.getSession(), std::move(options));
    content.addAndMakeVisible(*toolbar);

    // The scale has to be read and the three children built before setSize, because it calls
    // resized, which uses them without null checks.
    uiScale = bcui::EditorSettings::readScale();
    const auto size = bcui::EditorSettings::editorSize(uiScale);
    setSize(size.x, size.y);

    // The flag lives in the state the host saves: the intro plays once per instance and project.
    if (processor.claimIntro())
        panel->startIntro();

    // The toolbar was added after the notice, so the notice is raised again; false leaves the
    // keyboard focus where it is.
    updateNotice->toFront(false);
}

BoomCurlAudioProcessorEditor::~BoomCurlAudioProcessorEditor()
{
    // The look-and-feel is detached while it still exists, and the clock stops before the children
    // go because frameTick dereferences them.
    setLookAndFeel(nullptr);
    frameClock.reset();
    updateNotice.reset();
    panel.reset();
    toolbar.reset();
}

void BoomCurlAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The background colour behind the children. The panel paints every pixel it covers opaquely, so the
    // whole pixels inside it are left out (less one all round: at some scales its pictures are resampled and
    // their edge pixels let some of the background through).
    const auto panelArea = panel->getBounds().toFloat().transformedBy(content.getTransform());
    const auto covered = juce::Rectangle<int>::leftTopRightBottom(
                             (int)std::ceil(panelArea.getX()), (int)std::ceil(panelArea.getY()),
                             (int)std::floor(panelArea.getRight()), (int)std::floor(panelArea.getBottom()))
                             .reduced(1);
    juce::Graphics::ScopedSaveState saved(g);
    if (!covered.isEmpty())
        g.excludeClipRegion(covered);
    g.fillAll(juce::Colour(0xfff0f1f3));
}

void BoomCurlAudioProcessorEditor::resized()
{
    // Children are placed in design units: the toolbar's 30 plus the panel's 500 make up the 530,
    // and the notice covers the panel but not the toolbar.
    content.setTransform({});
    content.setBounds(0, 0, 900, 530);
    content.setTransform(juce::AffineTransform::scale(uiScale));
    toolbar->setBounds(0, 0, 900, 30);
    panel->setBounds(0, 30, 900, 500);
    updateNotice->setBounds(0, 30, 900, 500);
}

void BoomCurlAudioProcessorEditor::setScale(float newScale)
{
    if (!std::isfinite(newScale) || std::abs(newScale - uiScale) < 0.001f)
        return;
    bcui::EditorSettings::writeScale(newScale);
    applyScale(newScale);
}

void BoomCurlAudioProcessorEditor::applyScale(float newScale)
{
    if (!std::isfinite(newScale) || newScale <= 0.0f)
        return;
    uiScale = newScale;
    const auto size = bcui::EditorSettings::editorSize(uiScale);
    setSize(size.x, size.y);
    resized(); // also when the size stayed the same
}

void BoomCurlAudioProcessorEditor::frameTick(double t)
{
    // The first frame counts as 1/60 s, a clock that runs backwards as 0, and a long pause as at
    // most 0.1: a jump from 5.0 to 7.0 s gives 0.1.
    double dt = 1.0 / 60.0;
    if (lastFrameTime >= 0.0)
        dt = t < lastFrameTime ? 0.0 : std::min(0.1, t - lastFrameTime);
    lastFrameTime = t;

    const bool introRunning = panel->isIntroRunning();
    updateNotice->advance(dt, introRunning);
    if (!updateNotice->isFullyShown())
        panel->tick(t, dt);
}

void BoomCurlAudioProcessorEditor::detachFrameClock()
{
    frameClock.reset();
    // With the stamp cleared, the first frameTick called by hand gets 1/60 s, whatever time base
    // its caller uses.
    lastFrameTime = -1.0;
}
