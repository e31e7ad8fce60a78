// The presets files of the transfer-function editor: reading (numbers as strings, missing
// members), refusing what is not presets, seeding, writing (tab indentation, byte order) and the
// faults of writing (a writer that fails, a read-only folder, a full disk): the old file stays
// whole and the reason is given.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "menustates/transferfunctionpresets.h"

namespace transferfunctionpresetstest {

using Presets = TransferFunctionPresets;

// Reads the bytes as they stand, so comparisons with the text written are exact. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own folder, named by process id and test name, so tests run in parallel
// processes do not meet. The "presets" folder inside it is not created here: a test that does not
// call Write starts with neither the file nor its folder.
class PresetsFileTest : public ::testing::Test {
protected:
    PresetsFileTest() {
        m_folder = std::filesystem::temp_directory_path() /
                   ("tfpresets-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run could otherwise pass for the
        // file found by this test.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_file = m_folder / "presets" / "transferFunctionPresets.json";
    }
    ~PresetsFileTest() override { std::filesystem::remove_all(m_folder); }
    // The reader keeps its own copy of the text, so it may be called after the caller's string is
    // gone.
    Presets::DefaultsReader Defaults(const std::string& text) {
        return [text](std::string& out) {
            out = text;
            return true;
        };
    }
    void Write(const std::string& text) {
        // An output stream does not create missing folders; without this the write would silently
        // do nothing. The stream below is a temporary, so the file is closed and complete when
        // Write returns.
        std::filesystem::create_directories(m_file.parent_path());
        std::ofstream(m_file, std::ios::binary) << text;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

TEST(PresetsText, RefusesWhatIsNotPresetsWithAReason) {
    struct TextCase {
        const char* text;
        const char* reason;  // part of the message; empty: accepted
    };
    // An empty reason doubles as the accept flag: Parse must return true exactly where the reason
    // is empty. Elsewhere the message must contain the given part, so its full wording can change
    // without touching the table.
    for (const TextCase& c : {
             // What may pass: no presets, a preset without its arrays, empty stops, unknown
             // members, comments, and a step given as text even when that text is no number ("x").
             TextCase{R"({})", ""},
             TextCase{R"({"a":{}})", ""},
             TextCase{R"({"a":{"colors":[{}],"opacity":[{"step":"x"}]}, "b":{"other":[1]}})", ""},
             TextCase{R"(// comment
                         {"a":{"colors":[]}})", ""},
             TextCase{"", "not JSON"},
             TextCase{R"({"a":{"colors":[)", "not JSON"},
             TextCase{R"([1,2])", "top level"},
             TextCase{R"(null)", "top level"},
             TextCase{R"({"a":"text"})", "preset \"a\" is not an object"},
             TextCase{R"({"a":{"colors":{}}})", "\"colors\" is not an array"},
             TextCase{R"({"a":{"opacity":[3]}})", "opacity[0] is not an object"},
             TextCase{R"({"a":{"opacity":[{"step":true}]}})", "\"step\" is not a number"},
             TextCase{R"({"a":{"opacity":[{"value":[1]}]}})", "\"value\" is not a number"},
             TextCase{R"({"a":{"colors":[{"color":{"r":1}}]}})", "\"color\" is not an array"},
             TextCase{R"({"a":{"colors":[{"color":[1,null,0]}]}})", "other than numbers"},
             // A name that is not UTF-8 would come back under another name once written.
             TextCase{"{\"\xe6\xe5\":{}}", "not UTF-8"},
             TextCase{"{\"\xc0\xaf\":{}}", "not UTF-8"},
             TextCase{"{\"gr\xc3\xbcn\":{}}", ""},
         }) {
        // Fresh for each case, so a message from the previous case cannot satisfy the search for
        // this one's reason.
        Json::Value root;
        std::string error;
        const bool ok = Presets::Parse(c.text, root, error);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.text << ": " << error;
        if (!ok) { EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error; }
    }
    // Nesting past the reader's limit is refused, not thrown.
    Json::Value root;
    std::string error;
    EXPECT_FALSE(Presets::Parse(std::string(100000, '['), root, error));
}

TEST(PresetsText, ReadsNumbersAsTextAndFillsWhatIsMissing) {
    Json::Value root;
    std::string error;
    ASSERT_TRUE(Presets::Parse(R"({"p":{"colors":[{"step":"0.5","color":["1",0.25," 2e-1xyz"]},{"color":[1]},{}],
                                     "opacity":[{"step":0.5,"value":"0.5"},{"step":"abc"},{"value":"1e999"}]}})",
                               root, error))
        << error;
    const Presets::Stops stops = Presets::ReadStops(root, "p");
    ASSERT_EQ(stops.colors.size(), 3u);
    // The third component is the text " 2e-1xyz": the leading blank is skipped, 2e-1 is read as
    // 0.2 and the letters after it are ignored.
    EXPECT_EQ(stops.colors[0], TransferFunction::ColorStop(0.5f, glm::vec3(1.0f, 0.25f, 0.2f)));
    // A missing step and missing components count as 0, so {"color":[1]} becomes step 0 with
    // colour (1, 0, 0). The stop is kept, not dropped.
    EXPECT_EQ(stops.colors[1], TransferFunction::ColorStop(0.0f, glm::vec3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(stops.colors[2], TransferFunction::ColorStop(0.0f, glm::vec3(0.0f)));
    // Text without a number ("abc") gives 0, and so does one too large for a float ("1e999"),
    // which must not come through as infinity.
    EXPECT_EQ(stops.opacity, (std::vector<TransferFunction::AlphaStop>{{0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}}));
    EXPECT_TRUE(Presets::ReadStops(root, "missing").colors.empty());
}

TEST_F(PresetsFileTest, SeedsFromTheDefaultsThenSavesAndReadsBackTheSameStops) {
    const std::string defaults = R"({"z":{"colors":[],"opacity":[]},"B":{},"a":{}})";
    Presets presets(m_file, Defaults(defaults));
    presets.Load();
    // Seeding copies the defaults byte for byte: the order z, B, a is still in the file, though
    // the names are listed sorted.
    EXPECT_EQ(ReadFile(m_file), defaults);
    // Byte order puts capitals before small letters, hence B, a, z.
    EXPECT_EQ(presets.GetNames(), (std::vector<std::string>{"B", "a", "z"}));
    EXPECT_FALSE(presets.IsRefused());

    // The steps are deliberately out of order (1, 0, 0.5). They are compared as a whole vector
    // after reading back, so sorting them or rounding a value such as 0.1f on the way would show.
    const std::vector<TransferFunction::ColorStop> colors{{1.0f, {0.1f, 0.2f, 0.3f}}, {0.0f, {1, 1, 1}}, {0.5f, {0, 0, 0}}};
    const std::vector<TransferFunction::AlphaStop> opacity{{0.7f, 0.1f}, {0.2f, 0.9f}};
    ASSERT_TRUE(presets.Save("a", colors, opacity));
    const std::string text = ReadFile(m_file);
    // Position 0 is the opening brace, so a match at 1 means the line break, one tab and "B"
    // follow it directly.
    EXPECT_EQ(text.find("\n\t\"B\""), 1u) << "tab indentation, byte order: " << text;
    EXPECT_LT(text.find("\"B\""), text.find("\"a\""));

    // A second object without a defaults reader can get its stops from the file alone, not from
    // the first one's memory.
    Presets again(m_file, {});
    again.Load();
    EXPECT_EQ(again.Get("a").colors, colors);
    EXPECT_EQ(again.Get("a").opacity, opacity);
    // Saving under the existing name "a" replaces that preset, so the count stays at three.
    EXPECT_EQ(again.GetCount(), 3u);
    // Not finite stops go to the file as 0, so the file stays readable.
    ASSERT_TRUE(again.Save("n", {{NAN, {INFINITY, 0, 0}}}, {}));
    Presets third(m_file, {});
    third.Load();
    EXPECT_FALSE(third.IsRefused()) << third.GetError();
    EXPECT_EQ(third.Get("n").colors[0], TransferFunction::ColorStop(0.0f, glm::vec3(0.0f)));
}

TEST_F(PresetsFileTest, PagesOfSix) {
    struct PageCase {
        size_t count;
        int last;
    };
    // Pages count from 0: six presets fill page 0, the seventh opens page 1, and 13 (6 + 6 + 1)
    // reach page 2. An empty list still has page 0.
    for (const PageCase& c : {PageCase{0, 0}, PageCase{1, 0}, PageCase{6, 0}, PageCase{7, 1}, PageCase{13, 2}})
        EXPECT_EQ(Presets::LastPage(c.count), c.last) << c.count;
}

TEST_F(PresetsFileTest, FaultsLeaveTheOldFileWholeAndSayWhy) {
    const std::string old = R"({"keep":{"colors":[],"opacity":[{"step":0.5,"value":0.5}]}})";
    struct FaultCase {
        const char* what;
        std::string user;  // the file as found
        bool writerFails;
    };
    // Cutting nine characters ends the first text inside the word "value", an unterminated string.
    // The first three files are refused on loading; the last is good and its writer fails.
    for (const FaultCase& c : {FaultCase{"truncated", old.substr(0, old.size() - 9), false},
                               FaultCase{"mistyped", R"({"keep":{"opacity":{"step":1}}})", false},
                               FaultCase{"not an object", "[]", false},
                               FaultCase{"write fails", old, true}}) {
        Write(c.user);
        int writes = 0;
        // This writer counts its calls and touches no file, so in the failing case the file can
        // change only if Save writes around it.
        Presets presets(m_file, Defaults("{}"), [&](const std::filesystem::path&, const std::string&) {
            ++writes;
            return !c.writerFails;
        });
        presets.Load();
        EXPECT_FALSE(presets.Save("keep", {}, {{0.1f, 0.1f}})) << c.what;
        EXPECT_FALSE(presets.GetError().empty()) << c.what;
        EXPECT_EQ(ReadFile(m_file), c.user) << c.what;
        EXPECT_EQ(writes, c.writerFails ? 1 : 0) << c.what << ": a refused file is not even tried";
        if (c.writerFails) { EXPECT_EQ(presets.Get("keep").opacity.size(), 1u) << "memory stays as the file has it"; }
    }
}

// A small tmpfs at the presets folder; skipped where mounting is not allowed.
class MountedFolder {
public:
    // The mount point must exist first. A refused mount, as without the needed rights, just leaves
    // IsMounted false for the test to act on.
    MountedFolder(const std::filesystem::path& folder, const char* options) : m_folder(folder) {
        std::filesystem::create_directories(folder);
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~MountedFolder() {
        // A lazy unmount succeeds even while something is still open there. It runs before the
        // fixture's destructor removes the folder, since this object is local to the test body.
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    // Changes the mounted file system in place, so the files on it stay.
    bool Remount(unsigned long flags, const char* options) {
        return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | flags, options) == 0;
    }
    bool IsMounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

TEST_F(PresetsFileTest, ReadOnlyFolderAndFullDiskKeepTheFile) {
    // Mounted before anything is written, because a mount hides what the folder held before.
    MountedFolder folder(m_file.parent_path(), "size=64k");
    if (!folder.IsMounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string old = R"({"keep":{"colors":[],"opacity":[]}})";
    Write(old);

    // Full: a big preset does not fit beside the old file.
    {
        // With 4 KB pages the old file takes one page and the 60 KB filler fifteen, which uses up
        // the 64 KB. The block closes the stream, so the filler is flushed before Save runs.
        std::ofstream filler(m_file.parent_path() / "filler", std::ios::binary);
        filler << std::string(60 * 1024, 'x');
    }
    Presets presets(m_file, {});
    presets.Load();
    std::vector<TransferFunction::AlphaStop> many(2000, {0.5f, 0.5f});
    EXPECT_FALSE(presets.Save("keep", {}, many));
    EXPECT_NE(presets.GetError().find("cannot write"), std::string::npos);
    EXPECT_EQ(ReadFile(m_file), old);
    // The two entries are the presets file and the filler.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_file.parent_path()), {}), 2) << "no temporary left";

    // Read-only: nothing can be written, the file is read as before.
    std::filesystem::remove(m_file.parent_path() / "filler");
    // The filler is gone by now, so lack of space can no longer be what makes Save fail.
    ASSERT_TRUE(folder.Remount(MS_RDONLY, "size=64k"));
    Presets readOnly(m_file, {});
    readOnly.Load();
    EXPECT_EQ(readOnly.GetCount(), 1u);
    EXPECT_FALSE(readOnly.Save("keep", {}, {{0.5f, 0.5f}}));
    EXPECT_EQ(ReadFile(m_file), old);
}

}  // namespace transferfunctionpresetstest
