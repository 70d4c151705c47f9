// These tests open windows of their own (a toolbar, a panel, menus) besides the editor's, on the test
// command's X server, which has no window manager: the window system is prepared for them as the
// product prepares it before its first window.
#include "ui/WindowSystem.h"

#include <gtest/gtest.h>

namespace
{
class PreparedWindowSystem : public ::testing::Environment
{
    void SetUp() override { bcui::prepareWindowSystem(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PreparedWindowSystem);
} // namespace
