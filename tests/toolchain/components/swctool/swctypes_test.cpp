// The type list of the setting "swcTypes": well-formed texts read whole; a text that does not
// read gives the built-in list (and the tool's first type), never a half list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "support/testsupport.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctypes.h"

namespace {

TEST(SWCTypes, TextsReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        bool reads;
        std::vector<int32_t> numbers;
    } cases[] = {
        {"0:undefined;1:soma;2:axon", true, {0, 1, 2}},
        {"7:glia;", true, {7}},
        {"-1:none;12:x:y", true, {-1, 12}},
        {"", false, {}},
        {"soma:1", false, {}},
        {"1:soma;;2:axon", false, {}},
        {"1:", false, {}},
        {"1 :soma", false, {}},
        {"99999999999:big", false, {}},
        {";", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<SWCTypeEntry> entries = {{42, "kept"}};
        EXPECT_EQ(ParseSWCTypes(c.text, entries), c.reads) << c.text;
        std::vector<int32_t> numbers;
        for (const SWCTypeEntry& e : entries) numbers.push_back(e.number);
        EXPECT_EQ(numbers, c.reads ? c.numbers : std::vector<int32_t>{42}) << c.text;
    }
}

TEST(SWCTypes, ASettingThatDoesNotReadGivesTheDefaultTypes) {
    QvTest::ScratchHome home;
    ConfigManager::SetStringVariable("swcTypes", "soma;axon");
    const std::vector<SWCTypeEntry> types = SWCTypesFromSettings(ConfigManager::Default());
    ASSERT_EQ(types.size(), DefaultSWCTypes().size());
    EXPECT_EQ(types[1].name, "soma");
    // The tool starts with the first type of the list it got.
    ConfigManager::SetStringVariable("swcTypes", "3:dendrite;1:soma");
    EXPECT_EQ(SWCToolLogic(nullptr).GetSWCType(), 3);
    ConfigManager::SetStringVariable("swcTypes", "x3:dendrite");
    EXPECT_EQ(SWCToolLogic(nullptr).GetSWCType(), 0);
}

}  // namespace
