/*
 * Checks how the state of a RenderSchemes object (current render, parameter values, enabled
 * options, palette and transfer function stops) survives being written and read back, once as JSON
 * and once as records in a project database. The fixtures replace the process-wide render and
 * palette lists with small known ones before a test creates its objects, and put the old ones back
 * afterwards. Damaged input is fed in through both routes; the tests then expect a log line for
 * the bad field, the previous value left in place and the remaining fields still applied.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstring>

#include "volume/renderschemes/renderschemes.h"
#include "projectfileio/dbaccessor.h"
#include "renderfixtures.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using Render = RenderSchemes::Render;

// R0 and R1 share the parameter name Intensity and the option a, which lets a switch between them
// carry state over. Only R0 stores Intensity as a logarithm; R1 keeps its default of 0.5 as
// written, and the damage tests compare against that number. R2 has neither parameters nor
// options.
const char* const k_renders = R"(
  <global_option name="CUT_PLANE" defines="CUT_PLANE"/>
  <render name="R0" fshader="f0"><parameter type="float" name="Intensity" uniform="u_i" logScale="true" min="-5" max="3" default="1"/>
    <parameter type="vec2" name="Window" uniform="u_w" default="0 1"/><option name="a" defines="a"/><option name="b" defines="b"/></render>
  <render name="R1" fshader="f1"><parameter type="float" name="Intensity" uniform="u_i" default="0.5"/>
    <parameter type="vec4" name="Contrast" uniform="u_c" default="1 1 1 1"/><option name="a" defines="a"/></render>
  <render name="R2" fshader="f2"/>
  <render name="R3" fshader="f3"><parameter type="float" name="Density" uniform="u_d" default="3"/></render>)";

// Palette identifiers here are 64 characters long, so repeating one letter gives a distinct and
// well-formed one.
std::string Id(char c) { return std::string(64, c); }

// Four renders, sixteen old palettes and one palette from a user file, without a context.
class ShaderSettingsTest : public ::testing::Test {
protected:
    // The render list is replaced by m_renders before the body runs; the two palette maps are
    // copied before they are changed, so that the destructor can put them back. Old numbers 0 to
    // 15 stand for the letters a to p, so 3 means Id('d') and 5 means Id('f'). Id('z') is known
    // but has no old number. The entries are null because these tests look only at the
    // identifiers.
    ShaderSettingsTest() : m_renders(QvTest::RendersFrom(k_renders)) {
        m_palettes = RenderSchemes::GetPalettes();
        m_old = RenderSchemes::GetOldPalettes();
        for (int n = 0; n < 16; ++n) {
            RenderSchemes::GetPalettes()[Id(static_cast<char>('a' + n))] = nullptr;
            RenderSchemes::GetOldPalettes()[n] = Id(static_cast<char>('a' + n));
        }
        RenderSchemes::GetPalettes()[Id('z')] = nullptr;
    }
    // Restores the palette maps; the render list follows when m_renders is destroyed after this
    // body.
    ~ShaderSettingsTest() override {
        RenderSchemes::GetPalettes() = m_palettes;
        RenderSchemes::GetOldPalettes() = m_old;
    }

    QvTest::GlobalRenders m_renders;
    RenderSchemes::PaletteMap m_palettes;
    RenderSchemes::OldPaletteMap m_old;
};

// A syntax error fails the calling test and prints the parser's message, but does not stop it.
Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

TEST_F(ShaderSettingsTest, JsonRoundTripRestoresEverything) {
    RenderSchemes original;
    original.ActivateRender(1);
    original.GetCurrentRender()->FindFloatParameter("Intensity")->value = 0.123456f;
    original.GetCurrentRender()->EnableOption("a", true, true);
    // R0 is not the current render here, so finding this option and the Window value again shows
    // that the state of every render is stored, not just that of the active one.
    original.GetRender(0)->EnableOption("CUT_PLANE", true, true);
    original.GetRender(0)->GetVec2Parameter("Window")->value = glm::vec2(0.25f, 0.5f);
    original.SetCurrentPalette(Id('z'));
    const Json::Value document = original.Serialize();
    EXPECT_EQ(document["ActiveRenderer"].asString(), "R1");
    EXPECT_EQ(document["Renders"]["R1"]["EnabledOptions"][0].asString(), "a");

    // The named render is current already: its own restored values stand.
    RenderSchemes restored;
    restored.ActivateRender(1);
    ASSERT_TRUE(restored.Deserialize(document));
    EXPECT_EQ(restored.GetCurrentRenderID(), 1);
    EXPECT_EQ(restored.GetCurrentPaletteID(), Id('z'));
    // JSON keeps the float to full precision, whereas the database presets round to five decimals.
    EXPECT_FLOAT_EQ(restored.GetCurrentRender()->FindFloatParameter("Intensity")->value, 0.123456f);
    EXPECT_TRUE(restored.GetCurrentRender()->IsOptionEnabled("a"));
    EXPECT_EQ(restored.GetRender(0)->GetEnabledOptionNames(), (std::vector<std::string>{"CUT_PLANE"}));
    EXPECT_EQ(restored.GetRender(0)->GetVec2Parameter("Window")->value, glm::vec2(0.25f, 0.5f));
    // Text of the same document works as well.
    RenderSchemes fromText;
    ASSERT_TRUE(fromText.DeserializeText(document.toStyledString()));
    EXPECT_EQ(fromText.GetCurrentRenderID(), 1);
}

// Switching to the named render goes as a user's switch does: the render current before
// hands its restored values and option states over.
TEST_F(ShaderSettingsTest, TheActivatedRenderTakesTheOldRendersRestoredValues) {
    RenderSchemes original;
    original.GetRender(0)->FindFloatParameter("Intensity")->value = 0.75f;
    original.ActivateRender(1, true);
    original.GetCurrentRender()->FindFloatParameter("Intensity")->value = 0.123456f;
    original.GetCurrentRender()->EnableOption("a", true, true);
    const Json::Value document = original.Serialize();

    // Deserialize first gives R0 the value 0.75 and R1 the value 0.123456 with option a on. The
    // switch from R0 to R1 then copies R0's state across, so R1 ends with 0.75 and with a off.
    // Starting with R1 already current, as in the round trip test, there is no switch and R1 keeps
    // its own values.
    RenderSchemes restored;  // render 0 is current
    ASSERT_TRUE(restored.Deserialize(document));
    EXPECT_EQ(restored.GetCurrentRenderID(), 1);
    EXPECT_FLOAT_EQ(restored.GetRender(0)->FindFloatParameter("Intensity")->value, 0.75f);
    EXPECT_FLOAT_EQ(restored.GetCurrentRender()->FindFloatParameter("Intensity")->value, 0.75f);
    EXPECT_FALSE(restored.GetCurrentRender()->IsOptionEnabled("a"));
}

TEST_F(ShaderSettingsTest, PaletteFormsAndTheActiveRender) {
    RenderSchemes schemes;
    ASSERT_TRUE(schemes.Deserialize(Parse(R"({"Palette": 3})")));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), Id('d'));
    EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 3);
    ASSERT_TRUE(schemes.Deserialize(Parse(R"({"Palette": "transfer"})")));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "transfer");
    // The result 0 is also the old number of Id('a'), so the number alone does not tell a palette
    // without an old number from the first one.
    EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 0);
    EXPECT_EQ(schemes.GetRaster().GetDataSize(), 0u);
    schemes.ActivateRender(2);
    // An unknown render name does not make the document fail: the call returns true and the
    // selection goes from render 2 back to render 0.
    ASSERT_TRUE(schemes.Deserialize(Parse(R"({"ActiveRenderer": "nobody"})")));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "transfer");  // no "Palette": unchanged
    EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
    ASSERT_TRUE(schemes.Deserialize(Parse(R"({"Palette": ""})")));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "");
}

TEST_F(ShaderSettingsTest, DamagedDocumentsAreRefusedFieldByField) {
    // One damaged document: whether it is accepted as a whole, and a piece of the log line it must
    // cause. An empty piece marks a document that is read without complaint.
    struct Case {
        const char* json;
        bool accepted;
        const char* logged;
    };
    // Most rows name R2 after the damaged field, which proves that reading goes on past it.
    // Refusal of the whole document is left to text that is not JSON or whose root is not an
    // object. The number 1e300 has no fraction, yet it gets the same message as 3.5. The last row
    // is a JSON string that itself contains a JSON document, and it is accepted.
    const Case cases[] = {
        {R"([1, 2])", false, "not a JSON object"},
        {R"({"Palette": "abc", "ActiveRenderer": "R2"})", true, "neither an identifier nor a number"},
        {R"({"Palette": true, "ActiveRenderer": "R2"})", true, "neither text nor a whole number"},
        {R"({"Palette": 3.5, "ActiveRenderer": "R2"})", true, "neither text nor a whole number"},
        {R"({"Palette": 99, "ActiveRenderer": "R2"})", true, "old palette number 99 does not exist"},
        {R"({"Palette": -1, "ActiveRenderer": "R2"})", true, "old palette number -1 does not exist"},
        {R"({"Palette": 1e300, "ActiveRenderer": "R2"})", true, "neither text nor a whole number"},
        {R"({"Palette": "0123456789012345678901234567890123456789", "ActiveRenderer": "R2"})", true, "is not known here"},
        {R"({"Renders": [], "ActiveRenderer": "R2"})", true, "\"Renders\" is not an object"},
        {R"({"Renders": {"R2": 5}, "ActiveRenderer": "R2"})", true, "render \"R2\" is not an object"},
        {R"({"Renders": {"R1": {"EnabledOptions": "a"}}, "ActiveRenderer": "R2"})", true, "is not a list"},
        {R"({"Renders": {"R1": {"EnabledOptions": [1]}}, "ActiveRenderer": "R2"})", true, "is not text; options ignored"},
        {R"({"Renders": {"R1": {"Sliders": [1]}}, "ActiveRenderer": "R2"})", true, "are not a JSON object"},
        {R"({"Renders": {"R1": {"Sliders": {"u_i": {}}}}, "ActiveRenderer": "R2"})", true, "is not a text or number"},
        {R"({"ActiveRenderer": 2})", true, "\"ActiveRenderer\" is not text"},
        {R"({"Palette": )", false, "not JSON text"},
        {R"("{\"Palette\": 3, \"ActiveRenderer\": \"R2\"}")", true, ""},
    };
    for (const auto& c : cases) {
        RenderSchemes schemes;
        // Id('z') and R1's option a differ from what a new object starts with, so a field that was
        // cleared before its replacement had been checked would show up below.
        schemes.SetCurrentPalette(Id('z'));
        schemes.GetRender(1)->EnableOption("a", true, true);
        QvTest::LogRecorder log;
        EXPECT_EQ(schemes.DeserializeText(c.json), c.accepted) << c.json;
        EXPECT_TRUE(log.Contains(c.logged)) << c.json << "\n" << log.Text();
        // The row without a log text carries a valid palette number and changes the palette, so it
        // is left out of this check.
        if (std::strlen(c.logged) > 0) {
            EXPECT_EQ(schemes.GetCurrentPaletteID(), Id('z')) << c.json;
        }
        EXPECT_TRUE(schemes.GetRender(1)->IsOptionEnabled("a")) << c.json;
        EXPECT_FLOAT_EQ(schemes.GetRender(1)->FindFloatParameter("Intensity")->value, 0.5f) << c.json;
        // Only rows whose text holds the quoted name R2 are checked for the switch.
        if (c.accepted && std::string(c.json).find("\"R2\"") != std::string::npos) {
            EXPECT_EQ(schemes.GetCurrentRenderID(), 2) << c.json;
        }
    }
    // Deep nesting is refused by the parser, not by the stack.
    RenderSchemes schemes;
    EXPECT_FALSE(schemes.DeserializeText(std::string(100000, '[') + std::string(100000, ']')));
}

// Adds a new database in its own scratch directory for each test. SetUp runs after the base
// constructor, so the small render list is in place before any settings are saved.
class ShaderSettingsDBTest : public ShaderSettingsTest {
protected:
    void SetUp() override {
        m_db.SetPath((m_dir / "db").wstring());
        ProjectIO::DBOpenOptions options;
        options.createIfMissing = true;
        ASSERT_TRUE(m_db.Open(options));
    }
    // Turns a setting name into the full key under which the accessor stores it, so that tests can
    // read and plant raw records without going through RenderSchemes.
    std::string Key(const std::string& key) {
        std::string full;
        EXPECT_TRUE(m_db.MakeExperimentKey(key, full));
        return full;
    }

    // Members are destroyed in reverse order, so the database goes before the directory that holds
    // its files. Keep m_dir declared first.
    QvTest::ScratchDir m_dir;
    ProjectIO::DBAccessor m_db;
};

TEST_F(ShaderSettingsDBTest, PresetsRoundTripToFiveDecimals) {
    RenderSchemes saved;
    saved.ActivateRender(1);
    saved.GetCurrentRender()->FindFloatParameter("Intensity")->value = 0.1234567f;
    saved.GetCurrentRender()->GetVec4Parameter("Contrast")->value = glm::vec4(1, 2.5f, -3, 123.45678f);
    saved.GetCurrentRender()->EnableOption("a", true, true);
    saved.SetCurrentPalette(Id('c'));
    saved.GetTransferFunction()->SetStops({{0.0f, glm::vec3(1, 0, 0)}, {0.7f, glm::vec3(0, 1, 0)}}, {{0.1f, 0.2f}});
    // Slot 0 uses the plain key names. Other slots put their number after the first part of the
    // key, as in activeRenderer2 or renders2::R0::u_i, so presets do not overwrite each other.
    saved.SaveShaderSettings(m_db, 0);
    EXPECT_EQ(m_db.GetString(Key("activeRenderer")), "R1");
    // Each option name is followed by a space, the last one included.
    EXPECT_EQ(m_db.GetString(Key("renders::R1::enabledOptions")), "a ");
    EXPECT_EQ(m_db.GetString(Key("renders::R1::u_c")), "1.00000 2.50000 -3.00000 123.45678");

    RenderSchemes other;
    other.ActivateRender(2);
    other.SetCurrentPalette("transfer");
    other.SaveShaderSettings(m_db, 2);
    EXPECT_EQ(m_db.GetString(Key("activeRenderer2")), "R2");
    EXPECT_EQ(m_db.GetString(Key("paletteHash2")), "transfer");
    // R0 was not active in this preset, yet its parameters are written too.
    EXPECT_FALSE(m_db.GetString(Key("renders2::R0::u_i")).empty());

    RenderSchemes loaded;
    loaded.LoadShaderSettings(m_db, 0);
    EXPECT_EQ(loaded.GetCurrentRenderID(), 1);
    EXPECT_EQ(loaded.GetCurrentPaletteID(), Id('c'));
    // The value 0.1234567 was stored as the text 0.12346. Unlike Deserialize, loading a preset
    // does not hand R0's values to the render it activates: R1 keeps its own number and its option
    // a.
    EXPECT_NEAR(loaded.GetCurrentRender()->FindFloatParameter("Intensity")->value, 0.12346f, 1e-7);
    const glm::vec4 contrast = loaded.GetCurrentRender()->GetVec4Parameter("Contrast")->value;
    EXPECT_NEAR(contrast.w, 123.45678f, 1e-4);
    EXPECT_EQ(contrast.z, -3.0f);
    EXPECT_TRUE(loaded.GetCurrentRender()->IsOptionEnabled("a"));
    const auto colors = loaded.GetTransferFunction()->GetColorStops();
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[1].first, 0.7f);
    EXPECT_EQ(colors[1].second, glm::vec3(0, 1, 0));
    ASSERT_EQ(loaded.GetTransferFunction()->GetAlphaStops().size(), 1u);
    // A single alpha stop applies at every position, so the top row has 0.2 * 255 = 51 although
    // the stop sits at 0.1.
    EXPECT_EQ(loaded.GetTransferFunction()->GetRaster().GetScanLinePtr(0, 0)[3], 51);  // baked on load

    RenderSchemes second;
    second.LoadShaderSettings(m_db, 2);
    EXPECT_EQ(second.GetCurrentRenderID(), 2);
    EXPECT_EQ(second.GetCurrentPaletteID(), "transfer");
}

TEST_F(ShaderSettingsDBTest, OldPaletteNumbersAndOptionTexts) {
    const int32_t five = 5, transfer = -2;
    // An old palette record is the raw four bytes of an int32 and not text. The number -2 stands
    // for the transfer function.
    m_db.Put(Key("palette"), std::string(reinterpret_cast<const char*>(&five), 4));
    m_db.PutString(Key("renders::R0::enabledOptions"), "b a ");
    RenderSchemes schemes;
    // CUT_PLANE is missing from the stored text and still stays on after loading, so the list adds
    // options and does not switch others off. The names come back in a different order from the
    // stored "b a ".
    schemes.GetRender(0)->EnableOption("CUT_PLANE", true, false);
    schemes.LoadShaderSettings(m_db);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), Id('f'));
    EXPECT_EQ(schemes.GetRender(0)->GetEnabledOptionNames(), (std::vector<std::string>{"CUT_PLANE", "a", "b"}));

    // The old number 5 is still stored under the palette key; when both records exist, the
    // identifier in paletteHash wins.
    m_db.PutString(Key("paletteHash"), Id('z'));
    schemes.LoadShaderSettings(m_db);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), Id('z'));

    m_db.Put(Key("palette1"), std::string(reinterpret_cast<const char*>(&transfer), 4));
    schemes.LoadShaderSettings(m_db, 1);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "transfer");
    m_db.Put(Key("palette1"), std::string(reinterpret_cast<const char*>(&five), 3));  // too short: ignored
    // Moves the palette away from the transfer function first, so that ignoring the short record
    // can be told apart from reading it.
    schemes.SetCurrentPalette(Id('b'));
    schemes.LoadShaderSettings(m_db, 1);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), Id('b'));
}

TEST_F(ShaderSettingsDBTest, DamagedRecordsAreRefusedWithALogLine) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    // Builds a stop list record: an int32 count followed by zeroed floats. The count is passed
    // separately so that it can disagree with the data behind it.
    const auto list = [](int32_t count, size_t floats) {
        std::string bytes(reinterpret_cast<const char*>(&count), 4);
        bytes.append(floats * 4, '\0');
        return bytes;
    };
    // Four floats make one colour stop and two make one alpha stop. The first count is negative;
    // the second claims over two billion stops where the record holds data for one, and its size
    // in bytes would not fit in 32 bits.
    m_db.Put(Key("transferFunctionColors"), list(-1, 4));
    m_db.Put(Key("transferFunctionOpacity"), list(0x7fffffff, 2));
    // The first component is readable and the second is not. The whole vector is refused, so
    // Window stays at (0, 1) and does not become (0.5, 1).
    m_db.PutString(Key("renders::R0::u_w"), "0.5 abc");
    // Well-formed as a number, but beyond the range of a float; the value from before the load has
    // to stay.
    m_db.PutString(Key("renders::R0::u_i"), "1e999");
    RenderSchemes schemes;
    const float before = schemes.GetRender(0)->FindFloatParameter("Intensity")->value;
    QvTest::LogRecorder log;
    schemes.LoadShaderSettings(m_db);
    EXPECT_TRUE(schemes.GetTransferFunction()->GetColorStops().empty());
    EXPECT_TRUE(schemes.GetTransferFunction()->GetAlphaStops().empty());
    EXPECT_TRUE(log.Contains("transferFunctionColors"));
    EXPECT_TRUE(log.Contains("transferFunctionOpacity"));
    EXPECT_TRUE(log.Contains("renders::R0::u_w"));
    EXPECT_EQ(schemes.GetRender(0)->GetVec2Parameter("Window")->value, glm::vec2(0, 1));
    EXPECT_EQ(schemes.GetRender(0)->FindFloatParameter("Intensity")->value, before);
}

TEST_F(ShaderSettingsDBTest, RenderNamesTooLongForTheirKeysAreRefused) {
    std::vector<Render> renders = RenderSchemes::GetRenders();
    // A name of 300 bytes lies between the two limits: saving accepts it and loading refuses it.
    // The 1100 bytes used further down exceed the saving limit as well.
    renders.push_back(QvTest::RenderFrom("<render name=\"" + std::string(300, 'N') +
                                         "\"><parameter type=\"float\" name=\"p\" uniform=\"u\" default=\"1\"/></render>"));
    QvTest::GlobalRenders longNames(renders);
    RenderSchemes schemes;
    QvTest::LogRecorder log;
    schemes.SaveShaderSettings(m_db);
    EXPECT_FALSE(log.Contains("not saved"));  // 300 bytes fit the saving buffer
    schemes.LoadShaderSettings(m_db);
    EXPECT_TRUE(log.Contains("not loaded: its name is too long"));

    renders.push_back(QvTest::RenderFrom("<render name=\"" + std::string(1100, 'M') + "\"/>"));
    // The replacements nest: this one saves the list set by longNames and is destroyed before it,
    // so the lists are put back in the right order.
    QvTest::GlobalRenders longer(renders);
    RenderSchemes more;
    more.SaveShaderSettings(m_db);
    EXPECT_TRUE(log.Contains("not saved: its name or a uniform name is too long"));
}

}  // namespace
