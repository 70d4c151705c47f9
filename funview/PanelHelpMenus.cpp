// The panel's right-click menus: which one a point opens, and what their results do to the panel.
#include "funview/ArtLayout.h"
#include "funview/FunView.h"
#include "funview/HelpMenus.h"

namespace
{
constexpr juce::Point<float> discCentre{bchw::layout::discCentreX, bchw::layout::discCentreY};
constexpr float discHubRadius = 60.0f, discRingRadius = 182.0f;
} // namespace

void FunView::showHelpMenu(const juce::MouseEvent& e)
{
    openHelpMenu(e.position);
}

// Knobs are tried first, then the other hit targets, and the disc only when nothing else was hit,
// so a control lying over the disc keeps its own menu.
void FunView::openHelpMenu(juce::Point<float> p)
{
    if (intro.running)
        return;
    using bclearn::ExplainedPart;
    const auto explain = [this](ExplainedPart part)
    {
        // Only the pairs are moved out; the title stays intact for the same call. The callback is
        // empty because these menus only explain.
        auto explanation = bclearn::explanationOf(part);
        bclearn::showAtMouse(bclearn::buildHelpMenu(explanation.title, false, std::move(explanation.pairs)),
                             *this, [](int) {});
    };
    const int target = hitTarget(p);
    // A target in this range is an index shared by controls and controlParams, so both must keep
    // the same order.
    if (target >= 0 && target < (int)controls.size())
    {
        // A large knob that is disabled opens no menu, and the return below still keeps the point
        // from reaching the switch.
        if (!controls[(size_t)target].large || largeKnobsEnabled())
            showParameterHelp(controls[(size_t)target].id, controlParams[(size_t)target]);
        return;
    }
    switch (target)
    {
    case hitLever:
        // Id 0 stands for the lever here; the knobs in panelControlTable use 1 to 7.
        showParameterHelp(0, amountParam);
        break;
    case hitCable:
        explain(ExplainedPart::cable);
        break;
    case hitModeToggle:
        explain(ExplainedPart::modeToggle);
        break;
    case hitSoftClip:
        explain(ExplainedPart::softClipToggle);
        break;
    case hitPhaseToggle:
        explain(ExplainedPart::phaseToggle);
        break;
    case hitNothing:
    {
        // Both bounds are exclusive: a point 100 units from the centre opens the disc menu, one at
        // 60 or 182 does not.
        const auto distance = p.getDistanceFrom(discCentre);
        if (distance > discHubRadius && distance < discRingRadius)
            showDiscMenu();
        break;
    }
    default:
        break;
    }
}

void FunView::showParameterHelp(int controlId, juce::RangedAudioParameter* param)
{
    if (param == nullptr)
        return;
    // Without a sentence the pairs stay empty, and the menu is still built with the parameter's
    // name.
    const auto sentence = bclearn::helpSentence(controlId);
    bclearn::HelpPairs pairs;
    if (sentence.isNotEmpty())
        pairs.push_back({{}, sentence});
    // The callback keeps this and param as plain pointers, so both must outlive the menu.
    bclearn::showAtMouse(bclearn::buildHelpMenu(param->getName(32), true, std::move(pairs)), *this,
                         [this, controlId, param](int result)
                         {
                             if (result != bclearn::resetToDefaultItem || !bclearn::resetToDefault(param))
                                 return;
                             // The lever's id 0 matches no knob of the table, so for it only the
                             // touch below records the reset.
                             for (auto& control : controls)
                                 if (control.id == controlId)
                                     control.lastPressTime = now;
                             touch(controlId, now);
                             repaint();
                         });
}

void FunView::showDiscMenu()
{
    bclearn::showAtMouse(bclearn::buildDiscMenu(areReflectionsOn(), isSpinOn()), *this,
                         [this](int result)
                         {
                             // The state is read again when the choice arrives, so the item flips
                             // the current setting rather than the one the menu was built with.
                             // Other results change nothing.
                             if (result == bclearn::reflectionsItem)
                                 setReflectionsOn(!areReflectionsOn());
                             else if (result == bclearn::spinItem)
                                 setSpinOn(!isSpinOn());
                         });
}
