#pragma once

#include "funview/IntroOverlay.h"
#include "funview/PanelPictures.h"
#include "funview/PanelTextLine.h"
#include "funview/TintedSprite.h"
#include "funview/TwoWayToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class FunView;

// Paints the panel from its state: the cached pictures, the artwork's frames, the texts, the meter, the
// lamp, the toggles and the intro. Everything static is drawn once per drawing scale into pictures at
// device resolution; a frame composes them, and only where the panel asked to be repainted.
class PanelPainter
{
public:
    explicit PanelPainter(FunView& view);
    ~PanelPainter();

    void paint(juce::Graphics& g);
    void logoChanged();

    // The version label: "v" + version, with a last ".0" dropped from a three-part version.
    static juce::String versionLabel(const juce::String& version);
    // Widths in the hit test of the update link: "v1.1 · " and "update available".
    float versionLinkPrefixWidth() const noexcept { return versionPrefix.getWidth(); }
    float updateLinkWidth() const noexcept { return updateLink.getWidth(); }

    // The areas of the panel the view repaints on their own (see FunView::repaintChanged).
    static juce::Rectangle<int> discArea();
    static juce::Rectangle<int> areaOf(int index);
    // The drawing scale of the last paint (1 before the first).
    float drawingScale() const noexcept { return scale > 0.0f ? scale : 1.0f; }
    // A meter column's brightness (0 = dark) at a meter level of 0..22; columns below 0.03 are not drawn.
    static float meterBrightness(float level, int column) noexcept;
    // A meter column at full brightness and the soft-clip lamp in the light colour c with tint t, in units,
    // and the areas they cover.
    static void drawMeterColumn(juce::Graphics& g, int column, juce::Colour c, float t);
    static void drawLamp(juce::Graphics& g, juce::Colour c, float t);
    static juce::Rectangle<float> meterColumnArea(int column);
    static juce::Rectangle<float> lampArea();
    // What the intro's logo and glow cover at intro time d.
    juce::Rectangle<int> introArea(double d) const;

private:
    void prepare(float scale);
    void prepareLights(float scale);
    void drawDevicePicture(juce::Graphics& g, const juce::Image& picture, juce::Point<float> topLeft) const;

    void paintLever(juce::Graphics& g);
    void paintCable(juce::Graphics& g);
    void paintDisc(juce::Graphics& g, bool carried);
    bool discCarriesBackground(const juce::Graphics& g);
    juce::Image hubOver(juce::Rectangle<int> square) const;
    void paintHubTexts(juce::Graphics& g);
    void paintKnobs(juce::Graphics& g);
    void paintMeter(juce::Graphics& g);
    void paintLamp(juce::Graphics& g);
    void paintVersion(juce::Graphics& g);

    FunView& view;
    std::shared_ptr<const bchw::Art> art;
    bchw::PanelPictures pictures;

    float scale = 0.0f; // of the pictures below
    juce::Image hubTextPicture;
    bool discBackdropStale = true; // the background was rebuilt since the disc was handed its pixels
    int discBackdropSize = 0;      // the disc's size when it was last handed a backdrop; 0 for none

    std::array<bchw::TintedSprite, 22> meterColumns;
    bchw::TintedSprite lamp;

    std::array<PanelTextLine, 7> valueTexts;
    std::array<float, 7> valueTextValues;
    PanelTextLine amountText, note, version, versionPrefix, updateLink;
    float amountTextValue = -1.0f;
    TwoWayToggle modeToggle, phaseToggle;
    IntroOverlay intro;
};
