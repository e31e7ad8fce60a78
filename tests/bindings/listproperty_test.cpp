// The exported integer and text lists against std::vector: random operations, valid and
// invalid, applied to both; after each one the contents, the report and the result agree.
// The model applies the documented checks itself.
#include <algorithm>
#include <climits>
#include <random>

#include "hostfixture.h"

namespace {

using ListPropertyTest = ExportHost;

// What the model says a call must report ("" for nothing).
std::string RangeVerdict(int index, int count, size_t size) {
    // The order of the checks is part of the contract: a call with both index and count negative
    // must report "index", since only the first failing check is named.
    if (index < 0) return "index";
    if (count < 0) return "count";
    // The sum is taken in 64 bits because Pick hands out values near INT_MAX, and INT_MAX + 5
    // would overflow an int. A range may begin at the end if it is empty: with size 4, (4, 0)
    // passes while (4, 1) and (2, 3) are invalid.
    if (int64_t(index) > int64_t(size) || int64_t(index) + count > int64_t(size)) return "invalid range";
    return "";
}

// Reduces a step's reports to one string that compares with RangeVerdict: an "argument" report
// gives its message, such as "invalid range", other kinds give the parameter name, such as
// "index". Only the first report is looked at.
std::string Reported(const std::vector<HostReport>& reports) {
    if (reports.empty()) return "";
    return reports[0].kind == "argument" ? reports[0].message : reports[0].parameter;
}

// Five of the ten draws take one of the edges below, the other five fall inside the list or on its
// end. The result serves both as an index and as a count.
int Pick(std::mt19937& random, int size) {
    // Mostly valid positions, sometimes just outside, sometimes far outside.
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0: return -1;
        // The size itself is a valid place to insert and a valid start of an empty range, but not
        // a valid element, so the operations disagree about it.
        case 1: return size;
        case 2: return size + 1;
        // Gives INT_MAX, INT_MAX - 1 or INT_MAX - 2, so that adding even a small count would
        // overflow a 32-bit sum.
        case 3: return INT_MAX - std::uniform_int_distribution<int>(0, 2)(random);
        case 4: return INT_MIN;
        // Both ends are inclusive: for size 3 the draw is 0 to 3, and for an empty list it is 0.
        default: return std::uniform_int_distribution<int>(0, std::max(0, size))(random);
    }
}

// The fixed seed makes a failing step recur at the same number on the next run with the same
// standard library. Each step draws an operation, works out the expected report from the model,
// applies the change to both sides and then compares them.
TEST_F(ListPropertyTest, IntListBehavesAsVector) {
    std::mt19937 random(20261216);
    void* list = CSharp_new_IntList__SWIG_0();
    std::vector<int> model;
    for (int step = 0; step < 4000; ++step) {
        const int size = int(model.size());
        const int op = std::uniform_int_distribution<int>(0, 11)(random);
        const int index = Pick(random, size);
        const int count = Pick(random, size);
        const int value = std::uniform_int_distribution<int>(-3, 3)(random);
        std::string expected;
        // The size shown is the one before the operation, which is what the expected verdict was
        // computed from.
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " index " << index << " count "
                                        << count << " size " << size);
        switch (op) {
            case 0:
                CSharp_IntList_Add(list, value);
                model.push_back(value);
                break;
            case 1:
                // Inserting at index == size appends and is allowed; RemoveAt below refuses that
                // same index because no element is there.
                if (index < 0 || index > size) {
                    expected = "index";
                } else {
                    model.insert(model.begin() + index, value);
                }
                CSharp_IntList_Insert(list, index, value);
                break;
            case 2:
                if (index < 0 || index >= size) {
                    expected = "index";
                } else {
                    model.erase(model.begin() + index);
                }
                CSharp_IntList_RemoveAt(list, index);
                break;
            case 3:
                expected = RangeVerdict(index, count, model.size());
                // The model is touched only when the range is valid, as vector iterators outside
                // the range are undefined behaviour. The export is called either way, and a
                // refused call has to leave the list's size as it was.
                if (expected.empty()) model.erase(model.begin() + index, model.begin() + index + count);
                CSharp_IntList_RemoveRange(list, index, count);
                break;
            case 4:
                expected = RangeVerdict(index, count, model.size());
                if (expected.empty()) std::reverse(model.begin() + index, model.begin() + index + count);
                CSharp_IntList_Reverse__SWIG_1(list, index, count);
                break;
            case 5: {
                expected = RangeVerdict(index, count, model.size());
                void* range = CSharp_IntList_GetRange(list, index, count);
                // A null result and a report must go together: a refused range yields no list, and
                // a valid one yields a list even when count is 0.
                EXPECT_EQ(range == nullptr, !expected.empty());
                if (range) {
                    // Back in at the front: InsertRange of another list.
                    CSharp_IntList_InsertRange(list, 0, range);
                    // The part is copied out first because vector::insert must not be given
                    // iterators into the vector it changes.
                    std::vector<int> part(model.begin() + index, model.begin() + index + count);
                    model.insert(model.begin(), part.begin(), part.end());
                    // GetRange made a new list that belongs to the caller, so it is deleted here
                    // in each step that got one.
                    CSharp_delete_IntList(range);
                }
                break;
            }
            case 6:
                if (index < 0 || index >= size) {
                    expected = "index";
                    // A refused read still has to return something to the host: 0, together with
                    // the "index" report.
                    EXPECT_EQ(CSharp_IntList_getitemcopy(list, index), 0);
                } else {
                    EXPECT_EQ(CSharp_IntList_getitemcopy(list, index), model[index]);
                    // The old value was compared just above, so the model may now be overwritten;
                    // setitem is called with valid indexes only.
                    model[index] = value;
                    CSharp_IntList_setitem(list, index, value);
                }
                break;
            case 7:
                // Values run from -3 to 3, so duplicates are common and the first match counts: in
                // 2, 0, 2 the value 2 is at 0. An absent value gives -1.
                EXPECT_EQ(CSharp_IntList_IndexOf(list, value),
                          std::find(model.begin(), model.end(), value) == model.end()
                              ? -1
                              : int(std::find(model.begin(), model.end(), value) - model.begin()));
                EXPECT_EQ(CSharp_IntList_Contains(list, value) != 0,
                          std::find(model.begin(), model.end(), value) != model.end());
                break;
            case 8: {
                auto it = std::find(model.begin(), model.end(), value);
                const bool found = it != model.end();
                // One call removes the first equal element and leaves later duplicates in place.
                if (found) model.erase(it);
                EXPECT_EQ(CSharp_IntList_Remove(list, value) != 0, found);
                break;
            }
            case 9:
                // Appending a list to itself doubles it, so the step is skipped from 2000 elements
                // on.
                if (model.size() < 2000) {
                    // Source and target are the same handle: the export must append the elements
                    // present before the call, without reading from storage that growing has
                    // released.
                    CSharp_IntList_AddRange(list, list);
                    const std::vector<int> before = model;
                    model.insert(model.end(), before.begin(), before.end());
                }
                break;
            case 10: {
                void* two = CSharp_IntList_Repeat(value, 2);
                // Two values have to fit from index on: with size 5, index 3 is the last valid one
                // and 4 is refused. Unlike the range calls, an overrun is reported here as
                // "index", not as "invalid range".
                if (index < 0 || int64_t(index) + 2 > int64_t(size)) {
                    expected = "index";
                } else {
                    model[index] = model[index + 1] = value;
                }
                CSharp_IntList_SetRange(list, index, two);
                CSharp_delete_IntList(two);
                break;
            }
            case 11:
                // Clearing happens in about one of 21 such steps, so the list has time to grow in
                // between.
                if (std::uniform_int_distribution<int>(0, 20)(random) == 0) {
                    const unsigned capacity = CSharp_IntList_capacity(list);
                    CSharp_IntList_Clear(list);
                    model.clear();
                    // Clear drops the elements but keeps the storage, as vector::clear does.
                    EXPECT_EQ(CSharp_IntList_capacity(list), capacity);
                }
                break;
        }
        // Taking the reports must also empty them, or a refusal would show up again in the next
        // valid step.
        EXPECT_EQ(Reported(TakeReports()), expected);
        // A size mismatch ends the test, because later indexes are derived from the model and
        // would mean nothing for a list of another length.
        ASSERT_EQ(CSharp_IntList_size(list), model.size());
        // Putting a range back in at the front can double the list without the limit that AddRange
        // has, so this bound is needed as well.
        if (model.size() > 4000) {  // keep the lists small
            CSharp_IntList_Clear(list);
            model.clear();
        }
    }
    // The last step left both sides with the same size, so one index is in range for both.
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(CSharp_IntList_getitem(list, int(i)), model[i]);
    CSharp_delete_IntList(list);
}

TEST_F(ListPropertyTest, StringListSearchesByBytesAsVector) {
    std::mt19937 random(7);
    // "a" and "A" differ by case alone, "ab" begins with "a", and the empty and the long text
    // cover both ends of string storage. A search that folds case or matches prefixes would
    // disagree with the model.
    const char* const words[] = {"a", "A", "", "ab", "a long text beyond the small buffer of a string"};
    void* list = CSharp_new_StringList__SWIG_0();
    std::vector<std::string> model;
    for (int step = 0; step < 1500; ++step) {
        const char* word = words[std::uniform_int_distribution<int>(0, 4)(random)];
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                CSharp_StringList_Add(list, word);
                model.push_back(word);
                break;
            case 1: {
                // The elements are std::string, so the comparison with word is by content and not
                // by pointer.
                auto it = std::find(model.begin(), model.end(), word);
                EXPECT_EQ(CSharp_StringList_IndexOf(list, word),
                          it == model.end() ? -1 : int(it - model.begin()));
                auto last = std::find(model.rbegin(), model.rend(), word);
                // A reverse iterator lies one past its position when measured from rend: in a, b,
                // a the last "a" gives 3 - 1 = 2.
                EXPECT_EQ(CSharp_StringList_LastIndexOf(list, word),
                          last == model.rend() ? -1 : int(model.rend() - last) - 1);
                break;
            }
            case 2: {
                auto it = std::find(model.begin(), model.end(), word);
                const bool found = it != model.end();
                if (found) model.erase(it);
                EXPECT_EQ(CSharp_StringList_Remove(list, word) != 0, found);
                break;
            }
            case 3:
                // Reversing makes the first and last occurrence change places, which keeps the two
                // searches from agreeing by accident.
                CSharp_StringList_Reverse__SWIG_0(list);
                std::reverse(model.begin(), model.end());
                break;
        }
        ASSERT_EQ(CSharp_StringList_size(list), model.size());
    }
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(Text(CSharp_StringList_getitem(list, int(i))), model[i]);
    // Nothing takes reports during the loop, so a report raised by any step would still be found
    // here.
    EXPECT_TRUE(TakeReports().empty());
    CSharp_delete_StringList(list);
}

}  // namespace
