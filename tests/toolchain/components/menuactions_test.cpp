// Every action the shipped layouts of the menus and tool menus name has a handler in its menu's
// action table: a misspelt action in a layout would do nothing when pressed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kzframework/kzgui/kzguigraphics.h"
#include "kzframework/kzgui/kzguiloader.h"
#include "menustates/layoutactions.h"
#include "menustates/transferfunctionmenustate.h"
#include "support/testsupport.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"

namespace {

struct LayoutRow {
    const char* layout;
    bool (*knows)(std::string_view);
};

const LayoutRow k_layouts[] = {
    {"RoiToolMenu.xml", &RoiToolMenuHandler::KnowsAction},
    {"RoiItemTemplate.xml", &RoiToolMenuHandler::KnowsAction},
    {"MaskItemTemplate.xml", &RoiToolMenuHandler::KnowsAction},
    {"NarratorToolMenu.xml", &NarratorToolMenuHandler::KnowsAction},
    {"NarratorToolButtonTemplate.xml", &NarratorToolMenuHandler::KnowsAction},
    {"CountingToolMenu.xml", &CountingToolMenuHandler::KnowsAction},
    {"SWCToolMenu.xml", &SWCToolMenuHandler::KnowsAction},
    {"CutPlaneToolMenu.xml", &CutPlaneToolMenuHandler::KnowsAction},
    {"CutPlaneItemTemplate.xml", &CutPlaneToolMenuHandler::KnowsAction},
    {"KeyFrameToolMenu.xml", &KeyFrameToolMenuHandler::KnowsAction},
    {"TransferFunctionMenu.xml", &TransferFunctionMenuState::KnowsAction},
    {"MultiSliderAnchorTemplate.xml", &TransferFunctionMenuState::KnowsAction},
    {"PresetMenuButtonTemplate.xml", &TransferFunctionMenuState::KnowsAction},
};

TEST(MenuActions, EveryActionOfTheShippedLayoutsHasAHandler) {
    KZ::GUIGraphics::SetEnabled(false);
    for (const LayoutRow& row : k_layouts) {
        SCOPED_TRACE(row.layout);
        const std::string text = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/" + row.layout);
        const auto root = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), row.layout);
        ASSERT_TRUE(root);
        EXPECT_FALSE(LayoutActions(*root).empty()) << "a layout without actions checks nothing";
        QvTest::LogRecorder log;
        const std::vector<std::string> unknown = ReportUnknownActions(root.get(), row.layout, row.knows);
        EXPECT_TRUE(unknown.empty()) << log.Text();
    }
    KZ::GUIGraphics::SetEnabled(true);
}

}  // namespace
