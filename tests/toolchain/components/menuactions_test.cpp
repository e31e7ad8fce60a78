// Every action the shipped layouts of the menus and tool menus name has a handler in its menu's
// action table: a misspelt action in a layout would do nothing when pressed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/layoutactions.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenustate.h"
#include "menustates/vrselector.h"
#include "menustates/wristmenu.h"
#include "support/testsupport.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"
#include "toolchain/components/meshreviewtool/meshreviewtoolmenuhandler.h"
#include "toolchain/components/meshselectortool/meshselectortoolmenuhandler.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"

namespace {

// Each row pairs one layout file with the function that says whether a given action name is known,
// and one test walks all the rows. For each row it reads the layout's text from the source tree,
// builds the element tree from it and hands that tree and the row's function to
// ReportUnknownActions, which must return an empty list. Nothing is pressed and no menu handler is
// created here, so a pass speaks only for the names, not for what the actions do.
struct LayoutRow {
    // File name relative to resources/Menus. It also labels the row in the trace, the loader call
    // and the report.
    const char* layout;
    // A plain function pointer, so KnowsAction has to be a static member: the question is answered
    // without a menu object.
    bool (*knows)(std::string_view);
};

// Kept by hand: a layout without a row here is not checked. Item and button templates are files of
// their own and need their own rows, beside that of the menu whose handler answers for them. A
// template used by two menus gets a row for each, as NarratorToolButtonTemplate.xml does, and its
// actions must then be known to both handlers.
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
    {"RayCasterToolMenu.xml", &RayCasterToolMenuHandler::KnowsAction},
    {"DroneDirectorToolMenu.xml", &DroneDirectorToolMenuHandler::KnowsAction},
    {"ScriptToolButtonTemplate.xml", &DroneDirectorToolMenuHandler::KnowsAction},
    {"VRSelector.xml", &VRSelector::KnowsAction},
    {"TransformationToolMenu.xml", &TransformToolMenuHandler::KnowsAction},
    {"MultiplayerToolMenu.xml", &MultiplayerToolMenuHandler::KnowsAction},
    {"MultiplayerUserItemTemplate.xml", &MultiplayerToolMenuHandler::KnowsAction},
    {"MeasuringToolMenu.xml", &MeasuringToolMenuHandler::KnowsAction},
    {"OnionTrackerToolMenu.xml", &OnionTrackerToolMenuHandler::KnowsAction},
    {"DecoratorToolMenu.xml", &DecoratorToolMenuHandler::KnowsAction},
    {"MeshSelectorToolMenu.xml", &MeshSelectorToolMenuHandler::KnowsAction},
    {"MeshSelectorItemTemplate.xml", &MeshSelectorToolMenuHandler::KnowsAction},
    {"MeshReviewToolMenu.xml", &MeshReviewToolMenuHandler::KnowsAction},
    {"ColorSwitchMenu.xml", &ColorSwitchMenuState::KnowsAction},
    {"VoiceRecorderToolMenu.xml", &VoiceRecorderToolMenuHandler::KnowsAction},
    {"NarratorToolButtonTemplate.xml", &VoiceRecorderToolMenuHandler::KnowsAction},
    {"MultivariateDataToolMenu.xml", &MultivariateDataToolMenuHandler::KnowsAction},
    {"MultivariateDataItemTemplate.xml", &MultivariateDataToolMenuHandler::KnowsAction},
    {"MeshCorrectorToolMenu.xml", &MeshCorrectorToolMenuHandler::KnowsAction},
    {"DvidSliceToolMenu.xml", &DVIDSliceToolMenuHandler::KnowsAction},
    {"DrawingToolMenu.xml", &DrawingToolMenuHandler::KnowsAction},
    {"Toolbar.xml", &MenuStateMachine::KnowsAction},
    {"Toolmenu.xml", &MenuStateMachine::KnowsAction},
    {"WristMenu.xml", &WristMenu::KnowsAction},
    {"PointTracerToolMenu.xml", &PointTracerToolMenuHandler::KnowsAction},
    {"TransferFunctionMenu.xml", &TransferFunctionMenuState::KnowsAction},
    {"MultiSliderAnchorTemplate.xml", &TransferFunctionMenuState::KnowsAction},
    {"PresetMenuButtonTemplate.xml", &TransferFunctionMenuState::KnowsAction},
};

// The EXPECT checks let the loop go on, so one run can list the unknown actions of several
// layouts.
TEST(MenuActions, EveryActionOfTheShippedLayoutsHasAHandler) {
    // Set before the first layout is loaded, and through a static call, so it holds for all rows.
    KZ::GUIGraphics::SetEnabled(false);
    for (const LayoutRow& row : k_layouts) {
        // Adds the layout's name to any failure in this pass, since the assertions' line numbers
        // are the same for all rows.
        SCOPED_TRACE(row.layout);
        // For the first row the path is QV_SOURCE_DIR followed by
        // /resources/Menus/RoiToolMenu.xml.
        const std::string text = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/" + row.layout);
        // The text is declared before the root, so it outlives the tree built from it.
        const auto root = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), row.layout);
        // Fatal, unlike the checks below, because the next line dereferences the root.
        ASSERT_TRUE(root);
        // Without this, a layout with no actions would give an empty unknown list and pass.
        EXPECT_FALSE(LayoutActions(*root).empty()) << "a layout without actions checks nothing";
        // Made before the report runs and anew for each row, so the failure text below belongs to
        // this layout.
        QvTest::LogRecorder log;
        // Only borrows the tree; the root keeps ownership.
        const std::vector<std::string> unknown = ReportUnknownActions(root.get(), row.layout, row.knows);
        EXPECT_TRUE(unknown.empty()) << log.Text();
    }
    KZ::GUIGraphics::SetEnabled(true);
}

}  // namespace
