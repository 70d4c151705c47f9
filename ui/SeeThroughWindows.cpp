#include "ui/SeeThroughWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace bcui
{
bool desktopShowsSeeThroughWindows()
{
    // On X11 the framework answers from the compositing manager's selection (_NET_WM_CM_S0) and a visual
    // with alpha, and makes no see-through window where it answers no.
    if (!juce::Desktop::canUseSemiTransparentWindows())
        return false;
#if JUCE_WINDOWS
    // On Windows the framework takes them for granted; a desktop that does not compose windows (Wine on an
    // X server without a compositor) draws their see-through parts black.
    using Query = HRESULT(WINAPI*)(BOOL*);
    static const auto query = []() -> Query
    {
        if (auto* dwm = LoadLibraryW(L"dwmapi.dll"))
            return reinterpret_cast<Query>(
                reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
        return nullptr;
    }();
    BOOL composed = FALSE;
    return query != nullptr && SUCCEEDED(query(&composed)) && composed != FALSE;
#else
    return true;
#endif
}
} // namespace bcui
