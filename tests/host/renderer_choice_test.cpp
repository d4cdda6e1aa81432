/*
 * Runs a table of settings and probe results through ParseRendererSetting and ChooseRendererKind
 * together, so each row checks the parsing and the choice made from it.
 */
#include "host/display/renderer_choice.h"

#include <gtest/gtest.h>

namespace {

using host::RendererKind;

TEST(RendererChoice, SettingWinsAndTheProbeNeedsBothDirectRenderingAndARenderNode) {
    struct Case {
        const char* setting;
        // The two probe results. The "Hardware" row has both false, so only the setting can give
        // its expected value.
        bool direct, node;
        RendererKind expected;
    } cases[] = {
        {nullptr, true, true, RendererKind::Hardware},
        {nullptr, false, true, RendererKind::Software},  // Xvfb on a machine with a GPU
        {nullptr, true, false, RendererKind::Software},
        {nullptr, false, false, RendererKind::Software},
        {"software", true, true, RendererKind::Software},
        {"SOFTWARE", true, true, RendererKind::Software},
        {"Hardware", false, false, RendererKind::Hardware},
        {"", true, true, RendererKind::Hardware},
        {"opengl", false, false, RendererKind::Software},  // not a setting: the probe decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        EXPECT_EQ(host::ChooseRendererKind(host::ParseRendererSetting(c.setting), c.direct, c.node), c.expected);
    }
}

}  // namespace
