// boomcurl-shot on an X server as xvfb-run starts it: no window manager has made its atoms, and the tool is
// the server's only client (X11 only).
#include "support/RunProcess.h"
#include "support/TempHome.h"
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

TEST(BareXServerShot, TheToolDrawsTheEditor)
{
    const TempHome home; // no settings file of the user's decides the size
    const juce::TemporaryFile out(".png");
    const BareXServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    ASSERT_FALSE(xServerHasAtom(server.display(), "WM_PROTOCOLS")) << "the server is not bare";
    const auto result =
        runProcess({BOOMCURL_SHOT_EXE, out.getFile().getFullPathName().toStdString(), "--time", "0.1"},
                   {"DISPLAY=" + server.display()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto image = juce::ImageFileFormat::loadFrom(out.getFile());
    ASSERT_EQ(image.getWidth(), 900);
    // The word mark rests at the panel's top left: the editor is drawn.
    float darkest = 1.0f;
    for (int y = 44; y < 68; ++y)
        for (int x = 24; x < 84; ++x)
            darkest = std::min(darkest, image.getPixelAt(x, y).getBrightness());
    EXPECT_LT(darkest, 0.2f);
}
