// The container classes and their iterator.
#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using It = PyIterator;

// Plus works on a copy, so the operand stays where it was; Advanced and Back move the iterator
// itself and return a copy of its new state.
Owned<It> AddedTo(const It& it, Py_ssize_t count) { return It::Plus(it, count); }
Owned<It> TakenFrom(const It& it, Py_ssize_t count) { return It::Minus(it, count); }
// The arguments are swapped because Distance measures from its first to its second: with `it` at 5
// and `other` at 2, both forward, the result is (5 - 2) * 1 = 3.
Py_ssize_t Between(const It& it, const It& other) { return It::Distance(other, it); }
Owned<It> Advanced(It& it, Py_ssize_t count) { return It::IncrBy(it, count); }
Owned<It> Back(It& it, Py_ssize_t count) { return It::DecrBy(it, count); }
Owned<IntPair> Pair() { return {new IntPair(0, 0)}; }
Owned<IntPair> PairOf(int first, int second) { return {new IntPair(first, second)}; }
Owned<IntPair> PairCopy(const IntPair& other) { return {new IntPair(other)}; }

}  // namespace

PyObject* InitEntry(PyObject*, PyObject* args) { return AttachToProxy(args); }

// No new_ entry is listed here: iterators come from the containers' own members, such as begin or
// find. ___sub__ depends on its right operand: a count gives a moved copy, another iterator gives
// the distance.
void AddIterator(Table& table) {
    AddClass<"SwigPyIterator", It>(table, false);
    table.insert(table.end(), {
        Fn<"SwigPyIterator_value", &It::GetValue>(),
        Def<"SwigPyIterator_incr", Form<&It::IncrBy>, Form<&It::Incr>>(),
        Def<"SwigPyIterator_decr", Form<&It::DecrBy>, Form<&It::Decr>>(),
        Fn<"SwigPyIterator_distance", &It::Distance>(),
        Fn<"SwigPyIterator_equal", &It::Equal>(),
        Fn<"SwigPyIterator_copy", &It::Copy>(),
        Fn<"SwigPyIterator_next", &It::Next>(),
        Fn<"SwigPyIterator___next__", &It::Next>(),
        Fn<"SwigPyIterator_previous", &It::Previous>(),
        Fn<"SwigPyIterator_advance", &Advanced>(),
        Fn<"SwigPyIterator___eq__", &It::Equal>(),
        Fn<"SwigPyIterator___ne__", &It::NotEqual>(),
        Fn<"SwigPyIterator___iadd__", &Advanced>(),
        Fn<"SwigPyIterator___isub__", &Back>(),
        Fn<"SwigPyIterator___add__", &AddedTo>(),
        Def<"SwigPyIterator___sub__", Form<&TakenFrom>, Form<&Between>>(),
    });
}

void AddContainerEntries(Table& table) {
    AddIterator(table);
    AddSequence<"ByteList", std::vector<unsigned char>>(table);
    AddSequence<"IntList", std::vector<int>>(table);
    AddSequence<"StringList", std::vector<std::string>>(table);
    AddSequence<"PathList", std::vector<std::filesystem::path>>(table);
    AddSequence<"Vec4List", std::vector<glm::vec4>>(table);
    AddSequence<"VolumeLibraryList", std::vector<VolumeLibrary::LibraryEntry>>(table);
    AddMapping<"StringIntMap", StringIntMap>(table);
    AddMapping<"StringIntPairMap", StringIntPairMap>(table);
    AddClass<"IntPair", IntPair>(table, true);
    // A pair has no template like AddSequence, so its constructor forms and fields are listed by
    // hand; without arguments it starts as (0, 0).
    table.push_back(Def<"new_IntPair", Form<&Pair>, Form<&PairOf>, Form<&PairCopy>>());
    AddField<"IntPair_first", &IntPair::first>(table);
    AddField<"IntPair_second", &IntPair::second>(table);
}

}  // namespace PyExtension
