// The online services through the exports against a loopback service that answers well, with
// 404, with 500, with text that is not JSON, by closing, or not at all: every failure is a
// clear empty answer and no call waits without a bound. Also recorded world-state records
// applied for the host, the credits file and the usage session's records.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostfixture.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "kzframework/kzscramble.h"
#include "online/urlrequest.h"
#include "multiplayer/serversecretaryrelay.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "statesync/updaterecords.h"
#include "statesync/worldstate.h"
#include "support/fakehttpserver.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"
#include "taskmanager/taskmanager.h"
#include "usagereporter/usagereporter.h"

namespace {

using namespace std::chrono_literals;
using QvTest::FakeHttpServer;
using QvTest::FakeRequest;
using QvTest::FakeResponse;
using Behaviour = FakeResponse::Behaviour;

// Adds nothing to ExportHost; deriving gives the tests below a suite name of their own.
class ServiceExportsTest : public ExportHost {};

// How the service answers every request of one row.
// Silent: the request is read and never answered; the request service's stall limit (3 s in
// the tests) ends the wait.
enum class Answer { Good, NotFound, ServerError, Garbage, Closed, Silent };

// Maps a row to what the loopback service does. Closed and Silent have no status or body, so they
// are connection behaviours rather than JSON replies. The handlers below deal with Good themselves
// before calling this; Good would fall out of the switch to a 200 with an empty object.
FakeResponse Failing(Answer answer) {
    switch (answer) {
    case Answer::NotFound: return FakeResponse::Json(404, "{}");
    case Answer::ServerError: return FakeResponse::Json(500, "{\"error\":\"down\"}");
    // The status says success while the body is JSON cut off inside an array. This row therefore
    // separates calls that trust the status from calls that must read the body, and the tests
    // below expect different results from the two kinds.
    case Answer::Garbage: return FakeResponse::Json(200, "{\"instance_id\": [oops");
    case Answer::Closed: return FakeResponse::Acting(Behaviour::Close);
    case Answer::Silent: return FakeResponse::Acting(Behaviour::Silent);
    case Answer::Good: break;
    }
    return FakeResponse::Json(200, "{}");
}

const Answer k_failures[] = {Answer::NotFound, Answer::ServerError, Answer::Garbage, Answer::Closed, Answer::Silent};
// Good comes first and the order matches the enum, so the row number printed with a failed check
// runs from 0 for Good to 5 for Silent.
const Answer k_allAnswers[] = {Answer::Good,   Answer::NotFound, Answer::ServerError,
                               Answer::Garbage, Answer::Closed,  Answer::Silent};
// One blocking call's bound: a silent service is given up after the stall limit.
constexpr double k_callLimit = 8.0;

// Uses the steady clock, so a change of the system time during a call cannot distort the measured
// span. The result keeps its fractions of a second.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Records written by the engine's own writer, replayed through the export one at a time: each
// call reads one record and advances the file; an unknown type stops with false; with
// ignoreGlobal a global record is read and dropped.
TEST_F(ServiceExportsTest, ProcessStateAppliesOneGeneratedRecordPerCall) {
    // The writer and the reader are two handles on this one shared buffer, so what the writer
    // appends is what the reader replays, without a file on disk.
    auto bytes = std::make_shared<KZ::MemoryFileAppenable>();
    KZ::FileHandle writer(bytes, "");
    using T = StateSync::IStateProcessor::Types;
    ASSERT_TRUE(StateSync::WriteUpdateRecord(writer, T::SkyboxID, int32_t(9)));
    ASSERT_TRUE(StateSync::WriteUpdateRecord(writer, T::IsRoomOn, false));
    ASSERT_TRUE(StateSync::WriteUpdateRecord(writer, T::SkyboxID, int32_t(4)));
    // The cast forces a type id for which no processor is registered. It has to be the last
    // record, because the replay stops there.
    ASSERT_TRUE(StateSync::WriteUpdateRecord(writer, static_cast<T>(9999), int32_t(1)));
    KZ::FileHandle reader(bytes, "records.bin");
    reader.Seek(0);

    StateSync::WorldState state;
    state.Reset();
    // Sets the room on before the replay, so that the second record, which turns it off, makes a
    // change the rows can see whatever Reset left there.
    state.Write(StateSync::Global::k_isRoomOn, uint8_t(1));
    // What one call gets and the state expected after it. Call 1 applies skybox 9; call 2 turns
    // the room off; call 3 reads skybox 4 with ignoreGlobal, so it succeeds but 9 stays; call 4
    // meets type 9999, returns false and changes nothing.
    struct Row {
        bool ignoreGlobal;
        bool accepted;
        int32_t skybox;
        bool roomOn;
    } rows[] = {{false, true, 9, true}, {false, true, 9, false}, {true, true, 9, false}, {false, false, 9, false}};
    uint64_t position = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(CSharp_StateProcessorRegister_ProcessState(&state, &reader, row.ignoreGlobal), row.accepted);
        EXPECT_EQ(state.Read<int32_t>(StateSync::Global::k_skyboxID), row.skybox);
        EXPECT_EQ(state.ReadBool(StateSync::Global::k_isRoomOn), row.roomOn);
        // A refused record makes no promise about the file position, so progress is checked for
        // accepted rows alone. This includes the ignored global record, which must still be
        // consumed or the next call would read it again.
        if (row.accepted) {
            EXPECT_GT(reader.Tell(), position) << "the host's file advances";
        }
        position = reader.Tell();
    }
    // The unknown type is signalled by the return value and not by a report. With the list empty
    // here, the two reports checked below must come from the two null calls.
    EXPECT_TRUE(TakeReports().empty());

    // The return values are dropped because the outcome under test is the report. The order of the
    // two calls fixes which message is expected at index 0 and which at index 1.
    CSharp_StateProcessorRegister_ProcessState(nullptr, &reader, false);
    CSharp_StateProcessorRegister_ProcessState(&state, nullptr, false);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "StateSync::WorldState * is null");
    EXPECT_EQ(reports[1].message, "Attempt to dereference null KZ::FileHandle");

    // The hash names the registered processors: stable, and the one a room service compares.
    const std::string hash = Text(CSharp_StateProcessorRegister_GetProcessorHash());
    EXPECT_EQ(hash, StateSync::StateProcessorRegister::GetProcessorHash());
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(Text(CSharp_StateProcessorRegister_GetProcessorHash()), hash);
}

// The engine's processors through their interface: the register finds one per type, each says
// whether it is global, upcasts keep the address, and UpdateState reads one payload from where
// the host's file stands (just behind the type id) and applies it.
TEST_F(ServiceExportsTest, ProcessorsFoundByTypeApplyOnePayload) {
    using T = StateSync::IStateProcessor::Types;
    auto bytes = std::make_shared<KZ::MemoryFileAppenable>();
    KZ::FileHandle writer(bytes, "");
    ASSERT_TRUE(StateSync::WriteUpdateRecord(writer, T::SkyboxID, int32_t(7)));
    // User 3 gets the value 4. The two numbers differ so that a mix-up of index and value would
    // show in the state.
    ASSERT_TRUE(StateSync::WriteUserUpdateRecord(writer, T::UserEmotions, 3, uint8_t(4)));
    KZ::FileHandle reader(bytes, "records.bin");
    StateSync::WorldState state;
    state.Reset();

    // The check is stored as a function because the two types live in different places with
    // different widths. The user value is a single byte, so user 3 is found 3 bytes behind the
    // start of k_userEmotions.
    struct Row {
        uint32_t type;
        bool global;
        std::function<bool()> applied;
    } rows[] = {{T::SkyboxID, true, [&] { return state.Read<int32_t>(StateSync::Global::k_skyboxID) == 7; }},
                {T::UserEmotions, false, [&] { return state.Read<uint8_t>(StateSync::Global::k_userEmotions + 3) == 4; }}};
    uint64_t position = 0;
    for (const Row& row : rows) {
        void* processor = CSharp_StateProcessorRegister_Find(row.type);
        ASSERT_EQ(processor, StateSync::StateProcessorRegister::Find(row.type)) << row.type;
        EXPECT_EQ(CSharp_IStateProcessor_IsGlobalState(processor), row.global) << row.type;
        // Picks the upcast that fits the processor's kind. The host goes on to use the resulting
        // address as the base interface, so it has to equal the pointer the register returned.
        EXPECT_EQ(row.global ? CSharp_IStateProcessorGlobal_SWIGUpcast(processor)
                             : CSharp_IStateProcessorUser_SWIGUpcast(processor),
                  processor);
        // position is the start of a record, and its type id takes four bytes. The first payload
        // is thus read from offset 4, the second from four bytes behind the end of the first
        // record.
        reader.Seek(position + 4);
        // Checked before the update as well, so that the change seen afterwards is proven to come
        // from UpdateState and not from the reset state.
        EXPECT_FALSE(row.applied()) << row.type;
        EXPECT_TRUE(CSharp_IStateProcessor_UpdateState(processor, &state, &reader)) << row.type;
        EXPECT_TRUE(row.applied()) << row.type;
        // Reading a payload leaves the file at the start of the next record, which the seek of the
        // next round builds on.
        position = reader.Tell();
    }
    EXPECT_EQ(position, bytes->GetSize()) << "each payload read whole, nothing more";
    EXPECT_EQ(CSharp_StateProcessorRegister_Find(9999), nullptr);
    // A payload cut short leaves the state as it was.
    reader.Seek(position - 1);
    // One byte is left in the buffer while the skybox payload is an int32_t, so the read comes up
    // short and the call returns false. That the value is still 7 is checked at the end of the
    // test.
    EXPECT_FALSE(CSharp_IStateProcessor_UpdateState(CSharp_StateProcessorRegister_Find(T::SkyboxID), &state, &reader));
    // A short payload is refused through the return value without a report, so the list is empty
    // before the null calls.
    EXPECT_TRUE(TakeReports().empty());

    void* skybox = CSharp_StateProcessorRegister_Find(T::SkyboxID);
    CSharp_IStateProcessor_UpdateState(skybox, nullptr, &reader);
    CSharp_IStateProcessor_UpdateState(skybox, &state, nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "StateSync::WorldState * is null");
    EXPECT_EQ(reports[1].message, "Attempt to dereference null KZ::FileHandle");
    // Still the value from the first loop round, after the short payload and both null calls.
    EXPECT_EQ(state.Read<int32_t>(StateSync::Global::k_skyboxID), 7);
}

// The credits file the engine ships (resources/licenses.json, ours): every entry, each found
// again by its name, none for a name that differs in case; a null name is refused.
TEST_F(ServiceExportsTest, CreditsFileEntries) {
    void* parser = CSharp_new_AboutJSONParser();
    // GetLicenseList hands over a list that the test has to delete itself. This one and the one
    // taken after parsing are separate objects, which is why two lists are freed at the end.
    void* before = CSharp_AboutJSONParser_GetLicenseList(parser);
    EXPECT_EQ(CSharp_AboutLicenseList_size(before), 0u) << "nothing before the file is read";
    CSharp_AboutJSONParser_ParseAboutInfo(parser);
    void* list = CSharp_AboutJSONParser_GetLicenseList(parser);
    const unsigned count = CSharp_AboutLicenseList_size(list);
    // Stops the test when the file gave no entries, since the loop below would otherwise pass
    // without checking anything. The log is printed to show why reading failed.
    ASSERT_GT(count, 1u) << s_log;
    for (unsigned i = 0; i < count; ++i) {
        // This entry is read inside the list and is not deleted, unlike the one GetLicenseEntry
        // returns, which belongs to the caller and is freed in each round.
        void* entry = CSharp_AboutLicenseList_getitem(list, int(i));
        const std::string name = Text(CSharp_AboutJSONParser_AboutLicenseEntry_name_get(entry));
        void* found = CSharp_AboutJSONParser_GetLicenseEntry(parser, name.c_str());
        EXPECT_EQ(Text(CSharp_AboutJSONParser_AboutLicenseEntry_license_get(found)),
                  Text(CSharp_AboutJSONParser_AboutLicenseEntry_license_get(entry)))
            << name;
        CSharp_delete_AboutJSONParser_AboutLicenseEntry(found);
    }
    void* glfw = CSharp_AboutJSONParser_GetLicenseEntry(parser, "GLFW");
    EXPECT_EQ(Text(CSharp_AboutJSONParser_AboutLicenseEntry_license_get(glfw)), "zlib/libpng");
    EXPECT_EQ(Text(CSharp_AboutJSONParser_AboutLicenseEntry_website_get(glfw)), "https://www.glfw.org");
    // A name that is not found gives a real entry with an empty name, not a null pointer, so it
    // can be read and must be deleted like the others.
    void* none = CSharp_AboutJSONParser_GetLicenseEntry(parser, "glfw");
    EXPECT_EQ(Text(CSharp_AboutJSONParser_AboutLicenseEntry_name_get(none)), "");

    // The record of a whole file: its list is a member the host reads in place.
    void* record = CSharp_new_AboutJSONParser_LicenseJson();
    CSharp_AboutJSONParser_LicenseJson_QvistorLibs_set(record, list);
    EXPECT_EQ(CSharp_AboutLicenseList_size(CSharp_AboutJSONParser_LicenseJson_QvistorLibs_get(record)), count);
    EXPECT_EQ(CSharp_AboutJSONParser_LicenseJson_QvistorLibs_get(record),
              CSharp_AboutJSONParser_LicenseJson_QvistorLibs_get(record));
    // Setting the list does not mark the record as valid; the flag keeps the false it was created
    // with.
    EXPECT_FALSE(CSharp_AboutJSONParser_LicenseJson_isValid_get(record));
    EXPECT_TRUE(TakeReports().empty());
    // The result is ignored; what counts is that the null name is reported to the host.
    CSharp_AboutJSONParser_GetLicenseEntry(parser, nullptr);
    EXPECT_EQ(TakeReports().at(0).message, "null string");

    for (void* entry : {glfw, none}) CSharp_delete_AboutJSONParser_AboutLicenseEntry(entry);
    CSharp_delete_AboutJSONParser_LicenseJson(record);
    for (void* l : {before, list}) CSharp_delete_AboutLicenseList(l);
    CSharp_delete_AboutJSONParser(parser);
}

// The room service: a good answer fills the records; every failing answer gives the empty
// result of its call, promptly.
TEST_F(ServiceExportsTest, RoomServiceAnswersAndFailures) {
    QvTest::StartTestRequestService();
    // The address is shared by the whole process, so it is remembered here and put back after the
    // last row; later tests would otherwise call a stopped service.
    const std::string saved = ServerSecretaryRelay::GetRoomServiceAddress();
    for (Answer answer : k_allAnswers) {
        // Routes by a part of the path. In the Good row an unexpected path gets a 404, so a call
        // sent to the wrong place ends in an empty result and fails the checks for good answers.
        FakeHttpServer service([answer](const FakeRequest& request) {
            if (answer != Answer::Good) return Failing(answer);
            if (request.path.find("prepareAndSendRooms") != std::string::npos)
                return FakeResponse::Json(200, R"([{"instance_id":"Lab","public_ip":"10.20.30.40","region":"eu",
                    "usercount":3,"proc_hash":")" + StateSync::StateProcessorRegister::GetProcessorHash() + "\"}]");
            if (request.path.find("findPrivateInstance") != std::string::npos)
                return FakeResponse::Json(200, R"({"instance_id":"Booked","public_ip":"127.0.0.1","region":"local",
                    "usercount":1,"proc_hash":"x"})");
            if (request.path.find("checkValidRoomHash") != std::string::npos) return FakeResponse{200, {}, "True"};
            return FakeResponse::Json(404, "{}");
        });
        ServerSecretaryRelay::SetRoomServiceAddress(service.BaseURL() + "/");
        const int row = static_cast<int>(answer);
        // The clock is restarted before each call because the limit holds per call. Against a
        // silent service three calls of about 3 s each add up to some 9 s, which a single limit of
        // 8 s would reject.
        auto start = std::chrono::steady_clock::now();
        void* rooms = CSharp_ServerSecretaryRelay_GetServerInfos();
        EXPECT_LT(SecondsSince(start), k_callLimit) << row;
        start = std::chrono::steady_clock::now();
        void* found = CSharp_ServerSecretaryRelay_FindPrivateRoom("ABC123");
        EXPECT_LT(SecondsSince(start), k_callLimit) << row;
        start = std::chrono::steady_clock::now();
        const bool valid = CSharp_ServerSecretaryRelay_checkValidRoomHash("hash");
        EXPECT_LT(SecondsSince(start), k_callLimit) << row;
        if (answer == Answer::Good) {
            ASSERT_EQ(CSharp_ServerInfoList_size(rooms), 1u);
            void* lab = CSharp_ServerInfoList_getitemcopy(rooms, 0);
            EXPECT_EQ(CSharp_ServerInfo_address_get(lab), 0x0A141E28u);
            EXPECT_EQ(Text(CSharp_ServerInfo_name_get(lab)), "Lab");
            EXPECT_EQ(CSharp_ServerInfo_userCount_get(lab), 3);
            // getitemcopy returned a copy that belongs to the caller, so it is freed apart from
            // the list.
            CSharp_delete_ServerInfo(lab);
            EXPECT_EQ(Text(CSharp_ServerInfo_name_get(found)), "Booked");
            EXPECT_EQ(CSharp_ServerInfo_address_get(found), 0x7F000001u);
            EXPECT_TRUE(valid);
        } else {
            EXPECT_EQ(CSharp_ServerInfoList_size(rooms), 0u) << row;
            // A failed search returns a record named DNE with address 0 instead of null, so the
            // delete further down fits every row.
            EXPECT_EQ(Text(CSharp_ServerInfo_name_get(found)), "DNE") << row;
            EXPECT_EQ(CSharp_ServerInfo_address_get(found), 0u) << row;
            EXPECT_FALSE(valid) << row;
        }
        CSharp_delete_ServerInfoList(rooms);
        CSharp_delete_ServerInfo(found);
        service.Stop();
    }
    ServerSecretaryRelay::SetRoomServiceAddress(saved);
    EXPECT_TRUE(TakeReports().empty());
}

// The update check runs in the background: the export answers at once, 0 (no answer yet or
// none at all: a silent service) until an answer came, 1 for an answer without a version.
TEST_F(ServiceExportsTest, VersionCheckAnswersAndFailures) {
    QvTest::StartTestRequestService();
    // The silent flag wins over answer, so the last row is silent although it names Good. A broken
    // body and a closed connection count as an answer without a version and give 1, the same as an
    // error status.
    struct Row {
        Answer answer;
        bool silent;
        int expected;
    } rows[] = {{Answer::Good, false, 3},        {Answer::NotFound, false, 1}, {Answer::ServerError, false, 1},
                {Answer::Garbage, false, 1},     {Answer::Closed, false, 1},   {Answer::Good, true, 0}};
    for (const Row& row : rows) {
        // A good check takes two requests: the path with latestVersion gives the version, and any
        // other path gets the installer's file name. Version 200 against the running build 100
        // leads to the expected 3.
        FakeHttpServer service([row](const FakeRequest& request) {
            if (row.silent) return FakeResponse::Acting(Behaviour::Silent);
            if (row.answer != Answer::Good) return Failing(row.answer);
            if (request.path.find("latestVersion") != std::string::npos)
                return FakeResponse::Json(200, "{\"version\": \"200\"}");
            return FakeResponse::Json(200, "{\"fileName\": \"QvistorSetup200.exe\"}");
        });
        KZ::Keys::Set(KZ::Keys::Id::UpdateServiceAddress, service.BaseURL());
        const auto start = std::chrono::steady_clock::now();
        void* checker = CSharp_new_VersionChecker("100");
        // The limit lies well below the 3 s stall limit, so a constructor that waited for the
        // silent service would be caught.
        EXPECT_LT(SecondsSince(start), 1.0) << "the check does not hold up the host";
        EXPECT_EQ(CSharp_VersionChecker_GetBuildNumber(checker), 100);
        EXPECT_FALSE(CSharp_VersionChecker_IsLocalBuild(checker));
        if (row.silent) {
            // Makes sure the request has reached the service first. Without this, the 0 could
            // merely mean that the background check had not started yet.
            EXPECT_TRUE(service.WaitForRequests(1, 5s));
            EXPECT_EQ(CSharp_VersionChecker_IsUpdateAvailable(checker), 0);
        } else {
            // Waits for any value other than 0 and compares afterwards, so a wrong result shows up
            // as a mismatch with its value rather than as a timeout.
            EXPECT_TRUE(QvTest::WaitFor([&] { return CSharp_VersionChecker_IsUpdateAvailable(checker) != 0; }, 10s));
            EXPECT_EQ(CSharp_VersionChecker_IsUpdateAvailable(checker), row.expected) << static_cast<int>(row.answer);
            // Read right after the first result other than 0, so the installer name has to be in
            // place by the time the result changes.
            EXPECT_EQ(Text(CSharp_VersionChecker_GetUpdateInstallerName(checker)),
                      row.expected == 3 ? "QvistorSetup200.exe" : "");
        }
        // In the silent row the checker is deleted while its request is still unanswered, so this
        // also exercises the destructor with a check under way.
        CSharp_delete_VersionChecker(checker);
        service.Stop();
    }
    void* local = CSharp_new_VersionChecker("local");
    EXPECT_TRUE(CSharp_VersionChecker_IsLocalBuild(local));
    CSharp_delete_VersionChecker(local);
    KZ::Keys::Reset(KZ::Keys::Id::UpdateServiceAddress);
}

// Sharing: an entry only from a good answer; a failing service gives an empty record, false
// and an empty thumbnail; a null text is refused before anything is sent.
TEST_F(ServiceExportsTest, SharingAnswersAndFailures) {
    QvTest::StartTestRequestService();
    for (Answer answer : k_allAnswers) {
        // Comparing find with 0 demands that the path starts with the given text. The two services
        // word their records differently: is_active is true in one and 1 in the other, and the
        // project's description is what comes back as its citation.
        FakeHttpServer service([answer](const FakeRequest& request) {
            if (answer != Answer::Good) return Failing(answer);
            if (request.method == "GET" && request.path.find("/presentation/7") == 0)
                return FakeResponse::Json(200, R"({"id":7,"title":"Cells","author":"Ana","is_active":true,
                    "hyperlink":"http://x/d.qvp","thumbnailUrl":"http://x/t.png","dataSize":"2"})");
            if (request.method == "GET" && request.path.find("/project/7") == 0)
                return FakeResponse::Json(200, R"({"id":7,"title":"Brain","is_active":1,
                    "hyperlink":"http://x/b.zip","description":"Ana 2026","dataSize":"3"})");
            return FakeResponse::Json(200, "{}");
        });
        for (auto id : {KZ::Keys::Id::PresentationServiceAddress, KZ::Keys::Id::ProjectServiceAddress})
            KZ::Keys::Set(id, service.BaseURL() + "/");
        void* presentations = CSharp_new_PresentationsDataSupplier();
        void* projects = CSharp_new_ViewDataSupplier();
        auto start = std::chrono::steady_clock::now();
        void* entry = CSharp_PresentationsDataSupplier_GetPresentation(presentations, 7);
        EXPECT_LT(SecondsSince(start), k_callLimit) << static_cast<int>(answer);
        start = std::chrono::steady_clock::now();
        void* project = CSharp_ViewDataSupplier_GetViewProject(projects, 7);
        EXPECT_LT(SecondsSince(start), k_callLimit) << static_cast<int>(answer);
        if (answer == Answer::Good) {
            EXPECT_EQ(CSharp_PresentationEntry_id_get(entry), 7) << s_log;
            EXPECT_EQ(Text(CSharp_PresentationEntry_title_get(entry)), "Cells");
            EXPECT_EQ(Text(CSharp_ViewProject_citation_get(project)), "Ana 2026");
        } else {
            EXPECT_EQ(CSharp_PresentationEntry_id_get(entry), 0) << static_cast<int>(answer);
            EXPECT_EQ(Text(CSharp_PresentationEntry_title_get(entry)), "");
            EXPECT_FALSE(CSharp_PresentationEntry_published_get(entry));
            EXPECT_EQ(Text(CSharp_ViewProject_projectName_get(project)), "");
            // A 200 whose body is not JSON still confirms a deletion or a publication.
            if (answer != Answer::Garbage && answer != Answer::Silent) {
                // Reached for NotFound, ServerError and Closed, where neither a success status nor
                // any status at all arrives, so both calls must return false.
                EXPECT_FALSE(CSharp_ViewDataSupplier_DeleteEntry(projects, 7));
                EXPECT_FALSE(CSharp_PresentationsDataSupplier_SetPublished(presentations, 7, true));
            }
        }
        // Counted just before the refused call, so that equality afterwards shows that the null
        // text stopped it before a request went out.
        const int before = service.RequestCount();
        EXPECT_FALSE(CSharp_PresentationsDataSupplier_CreateEntry(presentations, "http://x", "t", "a", nullptr, "c", ""));
        // Looking at index 0 also shows that the failing calls earlier in the row left no report
        // in front of this one.
        EXPECT_EQ(TakeReports().at(0).message, "null string");
        EXPECT_EQ(service.RequestCount(), before) << "nothing submitted";
        CSharp_delete_PresentationEntry(entry);
        CSharp_delete_ViewProject(project);
        CSharp_delete_PresentationsDataSupplier(presentations);
        CSharp_delete_ViewDataSupplier(projects);
        service.Stop();
    }
    for (auto id : {KZ::Keys::Id::PresentationServiceAddress, KZ::Keys::Id::ProjectServiceAddress}) KZ::Keys::Reset(id);

    void* fresh = CSharp_new_PresentationEntry();
    EXPECT_EQ(Text(CSharp_PresentationEntry_title_get(fresh)), "");
    EXPECT_FALSE(CSharp_PresentationEntry_published_get(fresh));
    void* list = CSharp_new_PresentationEntryList__SWIG_0();
    CSharp_PresentationEntryList_Add(list, fresh);
    EXPECT_EQ(CSharp_PresentationEntryList_size(list), 1u);
    CSharp_delete_PresentationEntryList(list);
    // The entry is still the test's to free after the list is gone; adding it did not hand over
    // ownership.
    CSharp_delete_PresentationEntry(fresh);
}

// The usage session's maps are members the host reads in place.
TEST_F(ServiceExportsTest, UsageSessionRecords) {
    void* session = CSharp_new_UsageReporter_Session();
    void* times = CSharp_UsageReporter_Session_logTimes_get(session);
    EXPECT_EQ(times, CSharp_UsageReporter_Session_logTimes_get(session));
    CSharp_UsageReporter_Session_buildNumber_set(session, 321);
    EXPECT_EQ(CSharp_UsageReporter_Session_buildNumber_get(session), 321);
    void* events = CSharp_new_StringToIntMap__SWIG_0();
    CSharp_StringToIntMap_setitem(events, "opened", 2);
    CSharp_UsageReporter_Session_events_set(session, events);
    // Fetches the map from the session again instead of asking the local one, so it proves that
    // the setter reached the member.
    EXPECT_EQ(CSharp_StringToIntMap_getitem(CSharp_UsageReporter_Session_events_get(session), "opened"), 2);
    CSharp_delete_StringToIntMap(events);
    CSharp_delete_UsageReporter_Session(session);
}

// Earlier runs go to the usage service when a reporter starts; only an accepted report clears
// them, whatever else the service does (a silent one included), and the host never waits.
TEST_F(ServiceExportsTest, UsageUploadClearsEarlierRunsOnlyWhenAccepted) {
    QvTest::StartTestRequestService();
    QvTest::ScratchHome home;
    const auto metrics = KZ::FileSystem::GetAbsolutePath("metrics.json", KZ::Location::ProgramData);
    // The saved runs' build numbers, after every queued save was written.
    auto savedBuilds = [&metrics] {
        TaskManager::GetInstance().WaitUntilIdle();
        std::vector<int> builds;
        // No file yet means no saved runs. A file that does not parse also ends in an empty list,
        // so damage shows as a mismatch with the expected builds.
        if (!std::filesystem::exists(metrics)) return builds;
        std::string text = QvTest::ReadFileBytes(metrics);
        const std::string key = KZ::Keys::Get(KZ::Keys::Id::Metrics);
        // The file is not stored as plain JSON: Scramble works in place on the bytes with the
        // metrics key, and the text can be parsed only afterwards.
        KZ::Scramble(text.data(), text.size(), key.c_str());
        Json::Value report;
        if (ParseJSON(text.data(), text.data() + text.size(), report))
            for (const Json::Value& run : report["sessions"]) builds.push_back(run["build"].asInt());
        return builds;
    };
    for (Answer answer : k_allAnswers) {
        const int row = static_cast<int>(answer);
        // Every row must begin without earlier runs, or builds left by the row before would be
        // sent by the first reporter and be counted.
        std::filesystem::remove(metrics);
        FakeHttpServer service([answer](const FakeRequest&) {
            return answer == Answer::Good ? FakeResponse{200, {}, "ok"} : Failing(answer);
        });
        KZ::Keys::Set(KZ::Keys::Id::UsageServiceAddress, service.BaseURL());
        void* first = CSharp_new_UsageReporter("5");
        CSharp_UsageReporter_LogEvent(first, "opened");
        // Passes 31 seconds of session time to the reporter without really waiting. After the same
        // steps the second reporter's run is expected in the file even before that reporter is
        // deleted.
        for (int frame = 0; frame < 31; ++frame) CSharp_UsageReporter_Update(first, 1.0f);
        CSharp_delete_UsageReporter(first);
        ASSERT_EQ(savedBuilds(), std::vector<int>{5}) << row;
        // Checked after savedBuilds, which waited for the queued tasks, so a request sent from one
        // of them would already have been counted.
        EXPECT_EQ(service.RequestCount(), 0) << "a first start has nothing to send";

        const auto start = std::chrono::steady_clock::now();
        void* second = CSharp_new_UsageReporter("6");
        EXPECT_LT(SecondsSince(start), 1.0) << "the upload does not hold up the host";
        // The export handle is the engine's own UsageReporter, so the cast reaches a query on the
        // class itself. The wait of 8000 ms leaves room for the silent row, which ends at the
        // stall limit.
        EXPECT_TRUE(QvTest::WaitFor([&] { return static_cast<UsageReporter*>(second)->IsUploadFinished(); },
                                    std::chrono::milliseconds(int(k_callLimit * 1000))))
            << row;
        // Exactly one request, so a failed upload was not repeated within this start. The run
        // stays in the file instead.
        ASSERT_EQ(service.RequestCount(), 1) << row;
        EXPECT_EQ(service.Requests()[0].path, "/serverApp/reportUsage/");
        for (int frame = 0; frame < 31; ++frame) CSharp_UsageReporter_Update(second, 1.0f);
        // Status 200 accepts the report whatever its body says.
        const bool accepted = answer == Answer::Good || answer == Answer::Garbage;
        // Oldest run first. A 500 keeps build 5 beside the new 6, giving {5, 6}; the broken body
        // came with status 200, so 5 is cleared and {6} remains.
        const std::vector<int> kept = accepted ? std::vector<int>{6} : std::vector<int>{5, 6};
        EXPECT_EQ(savedBuilds(), kept) << row;
        CSharp_delete_UsageReporter(second);
        service.Stop();
    }
    KZ::Keys::Reset(KZ::Keys::Id::UsageServiceAddress);
    EXPECT_TRUE(TakeReports().empty());
}

// A file published through the exports: its upload address comes from the address service,
// the bytes are PUT there, and the answer is the service's form address; a failing or silent
// address service gives the empty text promptly.
TEST_F(ServiceExportsTest, UploadThroughTheRelay) {
    QvTest::StartTestRequestService();
    QvTest::ScratchHome home;
    const auto talk = home.Path() / "talk.qvp";
    QvTest::WriteFileBytes(talk, "presentation bytes");
    for (Answer answer : k_allAnswers) {
        const int row = static_cast<int>(answer);
        // PUT is answered with 200 before the row's answer is looked at, so what fails in the
        // other rows is the request for the upload address. That address is built from the
        // request's own host header, which leads the PUT back to this same service without knowing
        // its port beforehand.
        FakeHttpServer service([answer](const FakeRequest& request) {
            if (request.method == "PUT") return FakeResponse{200, {}, ""};
            if (answer != Answer::Good) return Failing(answer);
            return FakeResponse::Json(200, "{\"url\": \"http://" + request.headers.at("host") +
                                               "/store/talk.qvp?sig=1\"}");
        });
        KZ::Keys::Set(KZ::Keys::Id::VaultraUploadAddress, service.BaseURL() + "/svc");
        KZ::Keys::Set(KZ::Keys::Id::VaultraFrontEndAddress, "http://front.example/");
        void* relay = CSharp_new_VaultraRelay();
        const auto start = std::chrono::steady_clock::now();
        const std::string address =
            Text(CSharp_VaultraRelay_HandleUpload(relay, "presentations", "talk", "", false, false, talk.c_str(), ""));
        EXPECT_LT(SecondsSince(start), k_callLimit) << row;
        if (answer == Answer::Good) {
            // rfind with position 0 tests for a prefix. The part behind it is left open, and the
            // kind "presentations" appears in the address as "presentation".
            EXPECT_EQ(address.rfind("http://front.example/upload/presentation/", 0), 0u) << address;
            std::vector<FakeRequest> puts;
            // The service also recorded the request for the upload address, so the PUTs are picked
            // out before counting. They can be checked at once because the export returns after
            // the upload is done.
            for (const FakeRequest& request : service.Requests())
                if (request.method == "PUT") puts.push_back(request);
            ASSERT_EQ(puts.size(), 1u);
            // The recorded path comes without the query, so the sig parameter of the upload
            // address does not appear here.
            EXPECT_EQ(puts[0].path, "/store/talk.qvp");
            EXPECT_EQ(puts[0].body, "presentation bytes");
        } else {
            EXPECT_EQ(address, "") << row;
        }
        CSharp_delete_VaultraRelay(relay);
        service.Stop();
    }
    EXPECT_TRUE(std::filesystem::exists(talk)) << "the caller's file stays";
    KZ::Keys::Reset(KZ::Keys::Id::VaultraUploadAddress);
    KZ::Keys::Reset(KZ::Keys::Id::VaultraFrontEndAddress);
    // Empties the report list without checking it; this test makes no statement about reports.
    TakeReports();
}

}  // namespace
