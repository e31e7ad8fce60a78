// The shipped menu layouts carry the elements the menus look up, of the kinds they use and
// with the actions they handle; the theme colours and font styles they name exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztextengine/kzfontlist.h"
#include "support/testsupport.h"

namespace {

// Element is the loosest kind: it passes for whatever was found under the name. The other three
// demand that the element can be cast to the class of that kind.
enum class Kind { Element, Label, Button, CheckBox };

struct Expected {
    const char* name;
    Kind kind;
    // Compared only when the found element is a GUIInputElement. An entry of kind Element that
    // turns out to be an input element must therefore have an empty action to pass.
    const char* action;  // of an input element
};

struct LayoutRow {
    const char* file;
    // May be empty, as for XButtonTemplate.xml: the row then checks just that the file loads and
    // that no "GUI file" message is logged.
    std::vector<Expected> elements;
};

// Takes a path relative to the resources folder of the source tree, so the test reads the shipped
// files themselves and not copies. "fonts/fonts.xml" becomes
// QV_SOURCE_DIR/resources/fonts/fonts.xml.
std::string Resource(const std::string& path) { return QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/" + path); }

// A null element gives false for every kind, since dynamic_cast of a null pointer is null and the
// default branch tests for null. The caller can thus pass the result of FindElement straight in,
// and a missing name fails like a wrong class.
bool IsKind(KZ::GUIElement* element, Kind kind) {
    switch (kind) {
        case Kind::Label: return dynamic_cast<KZ::GUILabel*>(element) != nullptr;
        case Kind::Button: return dynamic_cast<KZ::GUIButton*>(element) != nullptr;
        case Kind::CheckBox: return dynamic_cast<KZ::GUICheckBox*>(element) != nullptr;
        default: return element != nullptr;
    }
}

TEST(MenuLayouts, NamedElementsHaveTheirKindsAndActions) {
    const LayoutRow rows[] = {
        {"VRSelector.xml",
         {{"Promt", Kind::Label, ""},
          {"vr_enable", Kind::Button, "vr_enable"},
          {"vr_oculus", Kind::Button, "vr_oculus"},
          {"vr_vive", Kind::Button, "vr_vive"},
          {"catalogue", Kind::Button, "catalogue"},
          {"split_eye", Kind::CheckBox, "split_eye"},
          {"fullscreen", Kind::CheckBox, "fullscreen"},
          {"muteButton2D", Kind::CheckBox, "mute_button"}}},
        {"RadialMenu.xml",
         {{"SectionUp", Kind::Element, ""},
          {"SectionUpLabel", Kind::Label, ""},
          {"SectionDownLabel", Kind::Label, ""},
          {"SectionLeftLabel", Kind::Label, ""},
          {"SectionRightLabel", Kind::Label, ""},
          {"SectionCenterLabel", Kind::Label, ""}}},
        {"MainMenu.xml",
         {{"ScrollList", Kind::Element, ""},
          {"Content", Kind::Element, ""},
          {"CurrentDirLabel", Kind::Label, ""},
          {"BackButton", Kind::Button, "previous_dir"},
          {"SortButton", Kind::Button, "sort_name"},
          {"ButtonIconCheckBox", Kind::CheckBox, "icon_view"},
          {"SelectMultipleButton", Kind::Button, "select_multiple"},
          {"ConfigButton", Kind::Button, "mm_config"},
          {"HelpButton", Kind::Button, "mm_help"},
          {"FirstProjectButton", Kind::Button, "first_project"},
          {"SecondProjectButton", Kind::Button, "second_project"},
          {"ConfirmButton", Kind::Button, "confirm_selection"},
          {"FirstProjectIcon", Kind::Element, ""},
          {"SecondProjectIcon", Kind::Element, ""},
          {"filterContainer", Kind::Element, ""}}},
        {"MainMenuButtonTemplate.xml",
         {{"Button", Kind::Button, "dense_voxel_action"},
          {"thumbnail", Kind::Element, ""},
          {"thumbnailContainer", Kind::Element, ""},
          {"Gray", Kind::Element, ""},
          {"ButtonLabel", Kind::Label, ""},
          {"Number", Kind::Label, ""}}},
        {"AlphabetButtonTemplate.xml", {{"Button", Kind::Button, "letter"}, {"ButtonLabel", Kind::Label, ""}}},
        {"XButtonTemplate.xml", {}},
        {"FilterCheckBoxTemplate.xml", {}},
    };
    // Switched off before the first layout loads, so that the trees are built without GPU
    // resources; switched back on after the last row.
    KZ::GUIGraphics::SetEnabled(false);
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.file);
        // A new recorder for each row keeps a message about one layout from failing the rows after
        // it.
        QvTest::LogRecorder log;
        const std::string text = Resource(std::string("Menus/") + row.file);
        auto root = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), row.file);
        ASSERT_NE(root, nullptr);
        EXPECT_FALSE(log.Contains("GUI file")) << "parsed cleanly: " << log.Text();
        for (const Expected& e : row.elements) {
            KZ::GUIElement* element = root->FindElement(e.name);
            ASSERT_TRUE(IsKind(element, e.kind)) << e.name;
            // Labels and containers that are not input elements skip the action check, so their ""
            // in the table is a filler.
            if (auto* input = dynamic_cast<KZ::GUIInputElement*>(element)) {
                EXPECT_EQ(input->GetAction(), e.action) << e.name;
            }
        }
    }
    KZ::GUIGraphics::SetEnabled(true);
}

TEST(MenuLayouts, ThemeColoursAndFontStylesTheMenusName) {
    const std::string colours = Resource("Menus/_ColorVariables.xml");
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    // Loaded from text into the loader's shared instance, which the checks below then ask by name.
    // Renaming a colour in the file makes its name fail here.
    loader.LoadColorVariablesFromText(colours.data(), colours.size());
    for (const char* name : {"AccentBrightSolid", "InactiveGray", "Button", "Accent", "TransparentGray"}) EXPECT_TRUE(loader.HasColorVariable(name)) << name;

    KZ::FontList fonts;
    // Stops the test when the list does not parse, because the style search below would then
    // report missing names instead of the real cause.
    ASSERT_EQ(KZ::ParseFontList(Resource("fonts/fonts.xml"), fonts), KZ::FontListError::None);
    for (const char* style : {"Small", "Regular", "Medium", "Large", "Heading2", "VRPromt"}) {
        bool found = false;
        // Keeps the flag once it is set, so one match anywhere in the list is enough and duplicate
        // entries do no harm.
        for (const KZ::FontStyleEntry& entry : fonts.styles) found = found || entry.name == style;
        EXPECT_TRUE(found) << style;
    }
}

}  // namespace
