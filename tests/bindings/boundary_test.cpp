// What crosses the C boundary when something goes wrong: exceptions, unregistered callbacks,
// counts that do not fit, the audio key, ranges at the edge of int and lists given
// themselves.
#include <climits>
#include <cstdint>

#include "bindings/handleregistry.h"
#include "hostfixture.h"

#if defined(__SANITIZE_ADDRESS__)
// A host that asks for billions of elements gets the engine's report of the failed allocation,
// which the sanitizer's allocator would otherwise turn into an abort: here malloc answers null
// as glibc's does and the test program's operator new throws std::bad_alloc, as in an ordinary
// build.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

using BoundaryTest = ExportHost;

// An engine failure that is no argument error reaches the application callback and the
// export returns zero; the list is unchanged.
TEST_F(BoundaryTest, ExceptionGoesToApplicationCallbackAndNothingChanges) {
    void* list = CSharp_new_RasterList__SWIG_0();
    // 4 billion rasters cannot be allocated: std::bad_alloc (or length_error) inside reserve.
    CSharp_RasterList_reserve(list, UINT32_MAX);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, "application");
    EXPECT_FALSE(reports[0].message.empty());
    EXPECT_EQ(CSharp_RasterList_capacity(list), 0u);
    CSharp_delete_RasterList(list);
}

// With no callback registered nothing is called through a null pointer: the report is logged.
TEST_F(BoundaryTest, UnregisteredCallbacksAreLoggedNotCalled) {
    QvBindings::ResetCallbacksForTest();
    void* list = CSharp_new_IntList__SWIG_0();
    CSharp_IntList_getitem(list, 3);                 // out of range
    CSharp_IntList_AddRange(list, nullptr);          // null argument
    void* rasters = CSharp_new_RasterList__SWIG_0();
    CSharp_RasterList_reserve(rasters, UINT32_MAX);  // application (an allocation failure)
    CSharp_delete_RasterList(rasters);
    EXPECT_EQ(CSharp_s_audioEncryptionKey_get(), nullptr);  // no string callback
    EXPECT_NE(s_log.find("argument-out-of-range error with no host callback registered"), std::string::npos) << s_log;
    EXPECT_NE(s_log.find("std::vector< int > const & type is null"), std::string::npos) << s_log;
    EXPECT_NE(s_log.find("application exception with no host callback registered"), std::string::npos) << s_log;
    EXPECT_NE(s_log.find("no host string callback registered"), std::string::npos) << s_log;
    CSharp_delete_IntList(list);
}

// A registered null (a host that passes null for one entry) counts as unregistered.
TEST_F(BoundaryTest, NullRegisteredCallbackIsNeverCalled) {
    SWIGRegisterExceptionArgumentCallbacks_libQvistor(nullptr, nullptr, nullptr);
    void* list = CSharp_new_IntList__SWIG_0();
    CSharp_IntList_RemoveAt(list, 0);
    EXPECT_NE(s_log.find("argument-out-of-range error with no host callback registered:  (index)"), std::string::npos)
        << s_log;
    CSharp_delete_IntList(list);
}

// A size_t result beyond 32 bits is reported through the out-of-range callback, not cut.
TEST_F(BoundaryTest, CountBeyond32BitsIsReported) {
    EXPECT_TRUE(QvBindings::FitsHostCount(UINT32_MAX));
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_FALSE(QvBindings::FitsHostCount(uint64_t(UINT32_MAX) + 1));
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, "range");
}

// Setting the key to null keeps the key and reports it; neither call logs the key.
TEST_F(BoundaryTest, AudioKeyNullKeepsKeyAndKeyIsNeverLogged) {
    const std::string original = Text(CSharp_s_audioEncryptionKey_get());
    ASSERT_EQ(original.size(), 32u);
    CSharp_s_audioEncryptionKey_set("a-new-key-of-our-own-0123456789!");
    CSharp_s_audioEncryptionKey_set(nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, "null");
    EXPECT_EQ(reports[0].message, "null string");
    EXPECT_EQ(Text(CSharp_s_audioEncryptionKey_get()), "a-new-key-of-our-own-0123456789!");
    EXPECT_EQ(s_log.find("a-new-key"), std::string::npos);
    EXPECT_EQ(s_log.find(original), std::string::npos);
    CSharp_s_audioEncryptionKey_set(original.c_str());
}

void* IntListOf(std::initializer_list<int> values) {
    void* list = CSharp_new_IntList__SWIG_0();
    for (int v : values) CSharp_IntList_Add(list, v);
    return list;
}

std::vector<int> Values(void* list) {
    std::vector<int> values;
    for (unsigned i = 0; i < CSharp_IntList_size(list); ++i) values.push_back(CSharp_IntList_getitem(list, int(i)));
    return values;
}

// Ranges whose end overflows int are refused, never wrapped into a passing range; the list
// stays as it was.
TEST_F(BoundaryTest, RangesNearIntMaxAreRefused) {
    struct Case {
        const char* name;
        void (*call)(void* list);
        const char* kind;
        const char* text;  // the message (argument errors) or the parameter (range errors)
    };
    const Case cases[] = {
        {"GetRange(1, INT_MAX)", [](void* l) { EXPECT_EQ(CSharp_IntList_GetRange(l, 1, INT_MAX), nullptr); },
         "argument", "invalid range"},
        {"GetRange(INT_MAX, INT_MAX)", [](void* l) { CSharp_IntList_GetRange(l, INT_MAX, INT_MAX); }, "argument",
         "invalid range"},
        {"RemoveRange(2, INT_MAX)", [](void* l) { CSharp_IntList_RemoveRange(l, 2, INT_MAX); }, "argument",
         "invalid range"},
        {"Reverse(INT_MAX, 1)", [](void* l) { CSharp_IntList_Reverse__SWIG_1(l, INT_MAX, 1); }, "argument",
         "invalid range"},
        {"GetRange(-1, -1)", [](void* l) { CSharp_IntList_GetRange(l, -1, -1); }, "range", "index"},
        {"GetRange(0, INT_MIN)", [](void* l) { CSharp_IntList_GetRange(l, 0, INT_MIN); }, "range", "count"},
        {"Insert(INT_MAX)", [](void* l) { CSharp_IntList_Insert(l, INT_MAX, 9); }, "range", "index"},
        {"getitem(INT_MAX)", [](void* l) { EXPECT_EQ(CSharp_IntList_getitem(l, INT_MAX), 0); }, "range", "index"},
        {"SetRange(INT_MAX, self)", [](void* l) { CSharp_IntList_SetRange(l, INT_MAX, l); }, "range", "index"},
        {"Repeat(1, INT_MIN)", [](void*) { EXPECT_EQ(CSharp_IntList_Repeat(1, INT_MIN), nullptr); }, "range",
         "count"},
        {"new(capacity -1)", [](void*) { EXPECT_EQ(CSharp_new_IntList__SWIG_2(-1), nullptr); }, "range",
         "capacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* list = IntListOf({0, 1, 2});
        c.call(list);
        auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, c.kind);
        EXPECT_EQ(reports[0].kind == "argument" ? reports[0].message : reports[0].parameter, c.text);
        EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2}));
        CSharp_delete_IntList(list);
    }
    // The edges that are valid stay valid.
    void* list = IntListOf({0, 1, 2});
    void* empty = CSharp_IntList_GetRange(list, 3, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CSharp_IntList_size(empty), 0u);
    CSharp_delete_IntList(empty);
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_IntList(list);
}

// A list added or inserted into itself takes every element as it was before the call.
TEST_F(BoundaryTest, ListGivenItselfCopiesItsElementsFirst) {
    void* list = IntListOf({1, 2, 3});
    CSharp_IntList_AddRange(list, list);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    CSharp_IntList_InsertRange(list, 1, list);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 1, 2, 3, 1, 2, 3, 2, 3, 1, 2, 3}));
    CSharp_IntList_SetRange(list, 0, list);
    EXPECT_EQ(CSharp_IntList_size(list), 12u);
    CSharp_delete_IntList(list);

    // Text elements (heap storage) and an element of the same list passed to Add.
    void* strings = CSharp_new_StringList__SWIG_0();
    CSharp_StringList_Add(strings, "a long text that does not fit the small-string buffer");
    CSharp_StringList_AddRange(strings, strings);
    void* paths = CSharp_new_PathList__SWIG_0();
    void* path = CSharp_new_path("/data/a/long/path/that/is/heap/allocated/volume.tif");
    CSharp_PathList_Add(paths, path);
    for (int i = 0; i < 5; ++i) CSharp_PathList_Add(paths, CSharp_PathList_getitem(paths, 0));
    EXPECT_EQ(CSharp_PathList_size(paths), 6u);
    EXPECT_EQ(CSharp_StringList_size(strings), 2u);
    EXPECT_EQ(Text(CSharp_StringList_getitem(strings, 1)), "a long text that does not fit the small-string buffer");
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_path(path);
    CSharp_delete_PathList(paths);
    CSharp_delete_StringList(strings);
}

// A key cursor read past the last key reports instead of reading past the map.
TEST_F(BoundaryTest, KeyCursorPastTheEndIsReported) {
    void* map = CSharp_new_StringToIntMap__SWIG_0();
    CSharp_StringToIntMap_setitem(map, "b", 2);
    CSharp_StringToIntMap_setitem(map, "B", 1);
    void* cursor = CSharp_StringToIntMap_create_iterator_begin(map);
    EXPECT_EQ(Text(CSharp_StringToIntMap_get_next_key(map, cursor)), "B");
    EXPECT_EQ(Text(CSharp_StringToIntMap_get_next_key(map, cursor)), "b");
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(CSharp_StringToIntMap_get_next_key(map, cursor), nullptr);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, "range");
    CSharp_StringToIntMap_destroy_iterator(map, cursor);

    // An empty map: the first read is already past the end.
    void* floats = CSharp_new_FloatStringDict__SWIG_0();
    void* first = CSharp_FloatStringDict_create_iterator_begin(floats);
    EXPECT_EQ(CSharp_FloatStringDict_get_next_key(floats, first), 0.0f);
    EXPECT_EQ(TakeReports().size(), 1u);
    CSharp_FloatStringDict_destroy_iterator(floats, first);
    CSharp_delete_FloatStringDict(floats);
    CSharp_delete_StringToIntMap(map);
}

// Map keys, Add and getitem as the host sees them.
TEST_F(BoundaryTest, MapKeysAddAndMissingKeys) {
    void* map = CSharp_new_StringToIntMap__SWIG_0();
    EXPECT_EQ(CSharp_StringToIntMap_getitem(map, "x"), 0);
    auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, "range");
    EXPECT_EQ(reports[0].message, "<null>");
    EXPECT_EQ(reports[0].parameter, "key not found");
    CSharp_StringToIntMap_Add(map, "", 1);  // the empty key is a key
    CSharp_StringToIntMap_Add(map, "", 2);
    reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].parameter, "key already exists");
    EXPECT_EQ(CSharp_StringToIntMap_getitem(map, ""), 1);
    CSharp_StringToIntMap_setitem(map, "", 3);
    EXPECT_EQ(CSharp_StringToIntMap_getitem(map, ""), 3);
    EXPECT_FALSE(CSharp_StringToIntMap_Remove(map, "absent"));
    EXPECT_TRUE(CSharp_StringToIntMap_Remove(map, ""));
    EXPECT_TRUE(CSharp_StringToIntMap_empty(map));
    CSharp_delete_StringToIntMap(map);
    CSharp_delete_StringToIntMap(nullptr);  // nothing, no report
    EXPECT_TRUE(TakeReports().empty());
}

// The registry of a checked build: deleted and foreign handles are told apart from live ones
// and from engine-owned handles it never saw.
TEST(HandleRegistryTest, VerdictsForLiveDeletedForeignAndUnknownHandles) {
    using QvBindings::HandleRegistry;
    struct Plain {
        int value;
    };
    struct Base {
        virtual ~Base() = default;
    };
    struct Derived : Base {};
    HandleRegistry::ClearForTest();
    Plain plain{};
    Derived derived;
    int other = 0;
    HandleRegistry::Adopt(&plain, typeid(Plain), false);
    HandleRegistry::Adopt(&derived, typeid(Derived), true);
    EXPECT_EQ(HandleRegistry::Check(&plain, typeid(Plain), false), HandleRegistry::Verdict::Live);
    EXPECT_EQ(HandleRegistry::Check(&plain, typeid(std::vector<int>), false), HandleRegistry::Verdict::Foreign);
    EXPECT_EQ(HandleRegistry::Check(&derived, typeid(Base), true), HandleRegistry::Verdict::Live);
    EXPECT_EQ(HandleRegistry::Check(&other, typeid(int), false), HandleRegistry::Verdict::Unknown);
    HandleRegistry::Release(&plain);
    EXPECT_EQ(HandleRegistry::Check(&plain, typeid(Plain), false), HandleRegistry::Verdict::Deleted);
    // The allocator may give the address out again: a new object there is live.
    HandleRegistry::Adopt(&plain, typeid(Plain), false);
    EXPECT_EQ(HandleRegistry::Check(&plain, typeid(Plain), false), HandleRegistry::Verdict::Live);
    // The first member of a record shares its address: once a field getter answered it, it is
    // that member's handle too, and still foreign under any other type.
    struct Record {
        Plain header;
        int count;
    };
    Record record{};
    HandleRegistry::Adopt(&record, typeid(Record), false);
    EXPECT_EQ(HandleRegistry::Check(&record.header, typeid(Plain), false), HandleRegistry::Verdict::Foreign);
    HandleRegistry::NoteView(&record.header, typeid(Plain));
    EXPECT_EQ(HandleRegistry::Check(&record.header, typeid(Plain), false), HandleRegistry::Verdict::Live);
    EXPECT_EQ(HandleRegistry::Check(&record, typeid(Record), false), HandleRegistry::Verdict::Live);
    EXPECT_EQ(HandleRegistry::Check(&record, typeid(std::vector<int>), false), HandleRegistry::Verdict::Foreign);
    HandleRegistry::Release(&record);
    EXPECT_EQ(HandleRegistry::Check(&record.header, typeid(Plain), false), HandleRegistry::Verdict::Deleted);
    // An accessor's answer noted while nothing lived there, then a new object of another type
    // at that address: the old view does not pass the new object off as a Plain.
    HandleRegistry::NoteView(&record, typeid(Plain));
    HandleRegistry::Adopt(&record, typeid(Record), false);
    EXPECT_EQ(HandleRegistry::Check(&record, typeid(Plain), false), HandleRegistry::Verdict::Foreign);
    HandleRegistry::ClearForTest();
}

}  // namespace
