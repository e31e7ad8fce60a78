"""Lifetimes across the module's boundary: an element kept from a list or map either keeps its
own value or raises ValueError once the list or map changed or went, never reaching storage the
change moved or freed; an object deleted while another thread's call on it runs (the interpreter
lock released) is deleted when that call ends, and a later call raises ValueError. A hypothesis
state machine interleaves changes, kept elements, reads and deletes across threads
(QVISTOR_LIFETIME_EXAMPLES runs of it).

Run with build/python on PYTHONPATH."""
import os
import queue
import sys
import tempfile
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import Bundle, RuleBasedStateMachine, initialize, precondition, rule

import _pyqvistor
import pyqvistor as q

EXAMPLES = int(os.environ.get("QVISTOR_LIFETIME_EXAMPLES", "40"))
STALE = "has changed since"
GONE = "deleted"


def entry(name):
    made = q.LibraryEntry()
    made.name = name
    return made


# The lists whose elements are engine objects: (class, element made from a text, the element's
# text, the element given to assignments), and the lists and maps whose elements are plain values.
OBJECT_LISTS = {
    "VolumeLibraryList": (q.VolumeLibraryList, entry, lambda e: e.name),
    "Vec4List": (q.Vec4List, lambda t: q.vec4(float(t), 0, 0, 0), lambda e: str(int(e.x))),
    "PathList": (q.PathList, q.path, lambda e: e.string()),
}
PLAIN_CONTAINERS = [
    # (class, made from, how an element is read, the element read)
    (q.IntList, [4, 5], lambda c: c[0], 4),
    (q.ByteList, [7, 8], lambda c: c.front(), 7),
    (q.StringList, ["a", "b"], lambda c: c.back(), "b"),
    (q.StringIntMap, {"a": 1}, lambda c: c["a"], 1),
    (q.StringIntPairMap, {"a": (1, 2)}, lambda c: c["a"], (1, 2)),
]
# Ways to keep an element, and changes after which a kept one is stale.
TAKES = {
    "index": lambda c: c[1],
    "front": lambda c: c.front(),
    "back": lambda c: c.back(),
    "iterator": lambda c: c.begin().value(),
    "for": lambda c: next(iter(c)),
}
CHANGES = {
    "clear": lambda c, make: c.clear(),
    "append 100": lambda c, make: [c.append(make("9")) for _ in range(100)],
    "erase": lambda c, make: c.erase(c.begin()),
    "resize smaller": lambda c, make: c.resize(0),
    "resize larger": lambda c, make: c.resize(1000),
    "pop_back": lambda c, make: c.pop_back(),
    "del item": lambda c, make: c.__delitem__(0),
    "insert": lambda c, make: c.insert(c.begin(), make("7")),
    "assign item": lambda c, make: c.__setitem__(0, make("7")),
    "assign slice": lambda c, make: c.__setitem__(slice(0, 1), [make("7")]),
    "swap": lambda c, make: c.swap(type(c)([make("7")])),
    "reserve": lambda c, make: c.reserve(4096),
    "assign": lambda c, make: c.assign(3, make("7")),
    "delete": lambda c, make: getattr(_pyqvistor, "delete_" + type(c).__name__)(c),
}


class KeptElements(unittest.TestCase):
    def test_a_kept_element_of_a_changed_list_raises(self):
        for name, (kind, make, text) in OBJECT_LISTS.items():
            for take_name, take in TAKES.items():
                for change_name, change in CHANGES.items():
                    with self.subTest(list=name, take=take_name, change=change_name):
                        values = kind([make("1"), make("1")])
                        kept = take(values)
                        self.assertEqual(text(kept), "1")
                        change(values, make)
                        # Filling the freed storage again makes a dangling read visible.
                        _ = [bytearray(64) for _ in range(500)]
                        with self.assertRaisesRegex(ValueError, GONE if change_name == "delete" else STALE):
                            text(kept)

    def test_a_stale_entry_refuses_writes_and_arguments(self):
        # The report's cases: writing a name into a cleared list's entry freed it twice, and an
        # entry kept across appends read freed text.
        values = q.VolumeLibraryList([entry("a"), entry("b")])
        kept = values[1]
        values.clear()
        with self.assertRaisesRegex(ValueError, STALE):
            kept.name = "x" * 100
        values = q.VolumeLibraryList([entry("a")])
        kept = values[0]
        for _ in range(100):
            values.append(entry("long enough not to fit inline " * 4))
        with self.assertRaisesRegex(ValueError, STALE):
            kept.name
        # A stale element handed to an entry is refused by name, not copied from freed storage.
        corners = q.Vec4List([q.vec4(1, 2, 3, 4)])
        corner = corners[0]
        corners.clear()
        with self.assertRaisesRegex(ValueError, "argument 2 .*" + STALE):
            q.Vec4List().append(corner)

    def test_an_unchanged_list_keeps_its_elements_live(self):
        values = q.VolumeLibraryList([entry("a"), entry("b")])
        first, second = values[0], values.back()
        first.name = "written"  # writing through an element is no change of the list
        self.assertEqual((values[0].name, second.name), ("written", "b"))
        values.append(values[0])  # an element of the list itself, appended to it
        self.assertEqual([e.name for e in values], ["written", "b", "written"])
        with self.assertRaisesRegex(ValueError, STALE):
            first.name

    def test_plain_elements_are_values_of_their_own(self):
        for kind, made_from, read, expected in PLAIN_CONTAINERS:
            with self.subTest(kind=kind.__name__):
                container = kind(made_from)
                kept = read(container)
                getattr(_pyqvistor, "delete_" + kind.__name__)(container)
                self.assertEqual(kept, expected)

    def test_iterators_of_a_deleted_container_raise(self):
        for kind, made_from, _, _ in PLAIN_CONTAINERS + [(q.Vec4List, [q.vec4(1, 1, 1, 1)], None, None)]:
            with self.subTest(kind=kind.__name__):
                container = kind(made_from)
                it = container.begin()
                getattr(_pyqvistor, "delete_" + kind.__name__)(container)
                with self.assertRaisesRegex(ValueError, GONE):
                    it.value()
                with self.assertRaisesRegex(ValueError, GONE):
                    it.next()

    def test_an_iterator_of_a_cleared_list_ends(self):
        values = q.IntList([1, 2, 3])
        it = iter(values)
        self.assertEqual(next(it), 1)
        values.clear()
        with self.assertRaises(StopIteration):
            next(it)


def in_read(thread):
    """Waits until `thread` is inside a Read proxy (about to call the engine or in it), and a
    little more."""
    while True:
        frame = sys._current_frames().get(thread.ident)
        if frame is not None and frame.f_code.co_name == "Read":
            break
        time.sleep(0.001)
    time.sleep(0.02)


def sparse_file(folder, size):
    path = os.path.join(folder, "sparse-%d.bin" % size)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.truncate(size)
    return path


class DeletedDuringCalls(unittest.TestCase):
    """Another thread's read releases the interpreter lock for long; a delete (or a change of
    the list read into) waits for it."""

    # Large enough that the delete lands inside the read (the old module crashed every time from
    # 16 MiB on).
    SIZE = 32 << 20

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="pyqvistor-lifetimes-")
        cls.path = sparse_file(cls.work, cls.SIZE)

    def read_while(self, act):
        """Reads the whole file in a thread and calls `act(handle, data)` once the read is under
        way; the read's answer."""
        handle = q.FileSystem.OpenFile(q.path(self.path))
        data = q.ByteList()
        answer = {}

        def read():
            answer["read"] = handle.Read(data, self.SIZE)

        reader = threading.Thread(target=read)
        reader.start()
        in_read(reader)
        act(handle, data)
        reader.join()
        return answer, handle, data

    def test_a_delete_waits_for_the_call_then_later_calls_raise(self):
        cases = [
            # (what is deleted or changed, the action, the later call that raises or the list's length)
            ("the handle", lambda h, d: _pyqvistor.delete_FileHandle(h), lambda h, d: h.Read(d, 1)),
            ("the list read into", lambda h, d: _pyqvistor.delete_ByteList(d), lambda h, d: len(d)),
            ("the list cleared", lambda h, d: d.clear(), None),
        ]
        for case, act, later in cases:
            for run in range(2):
                with self.subTest(case=case, run=run):
                    answer, handle, data = self.read_while(act)
                    self.assertEqual(answer, {"read": True})
                    if later:
                        with self.assertRaisesRegex(ValueError, GONE):
                            later(handle, data)
                    else:
                        self.assertEqual(len(data), 0)  # the clear came after the read
                    del handle, data

    def test_deleting_twice_from_two_threads(self):
        answers = queue.Queue()

        def act(handle, data):
            def delete():
                try:
                    _pyqvistor.delete_FileHandle(handle)
                    answers.put("deleted")
                except ValueError as e:
                    answers.put(str(e))
            others = [threading.Thread(target=delete) for _ in range(2)]
            [t.start() for t in others]
            [t.join() for t in others]

        answer, _, _ = self.read_while(act)
        self.assertEqual(answer["read"], True)
        got = sorted(answers.get() for _ in range(2))
        self.assertEqual(got[0], "deleted")
        self.assertRegex(got[1], GONE)


# The state machine's objects.
class ListModel:
    def __init__(self, kind, proxy, values):
        self.kind, self.proxy, self.values = kind, proxy, values
        self.changes = 0
        self.deleted = False
        self.pending = None  # a change or delete running on another thread, not waited for

    def settled(self):
        return self.pending is None or self.pending.done()


class Kept:
    def __init__(self, model, index, element):
        self.model, self.index, self.element = model, index, element
        self.changes = model.changes
        # Taken while another thread changed its list: either outcome is right.
        self.fuzzy = not model.settled()


class Lifetimes(RuleBasedStateMachine):
    lists = Bundle("lists")
    kept = Bundle("kept")

    def __init__(self):
        super().__init__()
        self.threads = [ThreadPoolExecutor(1), ThreadPoolExecutor(1)]
        self.reads = []
        self.handles = []

    def on(self, thread, call):
        """Runs `call` on the main thread or on one of two others, and waits for it."""
        if thread == 0:
            return call()
        return self.threads[thread - 1].submit(call).result()

    @initialize(target=lists)
    def first_list(self):
        return self.new_list("VolumeLibraryList", ["a", "b"])

    @rule(target=lists, kind=st.sampled_from(sorted(OBJECT_LISTS)),
          texts=st.lists(st.integers(0, 99).map(str), min_size=1, max_size=4))
    def new_list(self, kind, texts):
        cls, make, _ = OBJECT_LISTS[kind]
        return ListModel(kind, cls([make(t) for t in texts]), list(texts))

    @rule(target=kept, model=lists, index=st.integers(0, 3), thread=st.integers(0, 2))
    def take(self, model, index, thread):
        try:
            element = self.on(thread, lambda: model.proxy[index])
        except (IndexError, ValueError):
            self.assert_refusal_is_right(model, index)
            return Kept(model, -1, None)
        return Kept(model, index, element)

    def assert_refusal_is_right(self, model, index):
        if model.settled() and not model.deleted:
            assert index >= len(model.values), (index, model.values)

    @rule(item=kept, thread=st.integers(0, 2), write=st.none() | st.integers(0, 99).map(str))
    def use(self, item, thread, write):
        if item.element is None:
            return
        model = item.model
        _, make, text = OBJECT_LISTS[model.kind]

        def call():
            if write is not None and model.kind == "VolumeLibraryList":
                item.element.name = write
            return text(item.element)

        settled = model.settled()
        live = settled and not model.deleted and model.changes == item.changes and not item.fuzzy
        try:
            got = self.on(thread, call)
        except ValueError as e:
            assert not live, "a live element raised: %s" % e
            assert STALE in str(e) or GONE in str(e), str(e)
            return
        assert live or item.fuzzy or not settled, "a stale element answered %r" % got
        wrote = write is not None and model.kind == "VolumeLibraryList"
        if wrote and not live:
            # Written before or after another thread's change: which element holds it is unknown.
            model.values[:] = [None] * len(model.values)
        if live:
            if wrote:
                model.values[item.index] = write
            expected = model.values[item.index]
            if expected is not None:
                assert got == expected, (got, expected)

    @rule(model=lists, change=st.sampled_from(["append", "clear", "erase", "resize", "assign item", "delete"]),
          thread=st.integers(0, 3), text=st.integers(0, 99).map(str))
    def change(self, model, change, thread, text):
        """Changes a list on a thread and waits for it, or (thread 3) leaves it running."""
        if model.pending is not None:
            model.pending.result()
            model.pending = None
        if model.deleted:
            return
        _, make, _ = OBJECT_LISTS[model.kind]
        proxy = model.proxy
        values = model.values
        filled = bool(values)  # before the model follows the change
        calls = {
            "append": (lambda: proxy.append(make(text)), lambda: values.append(text)),
            "clear": (lambda: proxy.clear(), lambda: values.clear()),
            "erase": (lambda: proxy.erase(proxy.begin()) if filled else None,
                      lambda: values.pop(0) if filled else None),
            "resize": (lambda: proxy.resize(2), lambda: values.__setitem__(slice(None), (values + [None, None])[:2])),
            "assign item": (lambda: proxy.__setitem__(0, make(text)) if filled else None,
                            lambda: values.__setitem__(0, text) if filled else None),
            "delete": (lambda: getattr(_pyqvistor, "delete_" + model.kind)(proxy), None),
        }
        act, follow = calls[change]
        if change == "delete":
            model.deleted = True
        else:
            follow()
        model.changes += 1
        if thread == 3:
            model.pending = self.threads[1].submit(act)
        else:
            self.on(thread, act)

    @rule(size=st.sampled_from([1 << 16, 4 << 20]), delete_handle=st.booleans(), delete_data=st.booleans(),
          clear_data=st.booleans())
    def read_and_delete(self, size, delete_handle, delete_data, clear_data):
        """A long read on another thread while this one deletes the handle or the list read into
        or clears the list: each waits for the read, or (when it came first) the read raises."""
        handle = q.FileSystem.OpenFile(q.path(sparse_file(self.folder(), size)))
        data = q.ByteList()
        read = self.threads[0].submit(lambda: handle.Read(data, size))
        if clear_data:
            data.clear()
        if delete_data:
            _pyqvistor.delete_ByteList(data)
        if delete_handle:
            _pyqvistor.delete_FileHandle(handle)
        self.reads.append((read, size, delete_handle, delete_data, clear_data, handle, data))

    def folder(self):
        if not hasattr(Lifetimes, "work"):
            Lifetimes.work = tempfile.mkdtemp(prefix="pyqvistor-lifetimes-machine-")
        return Lifetimes.work

    @precondition(lambda self: self.reads)
    @rule()
    def check_reads(self):
        for read, size, delete_handle, delete_data, clear_data, handle, data in self.reads:
            try:
                assert read.result() is True
                whole = size
            except ValueError as e:
                # The delete came before the read.
                assert (delete_handle or delete_data) and GONE in str(e), str(e)
                whole = 0
            for deleted, later in [(delete_handle, lambda: handle.Tell()), (delete_data, lambda: len(data))]:
                if deleted:
                    try:
                        later()
                        raise AssertionError("a deleted object answered")
                    except ValueError as e:
                        assert GONE in str(e), str(e)
            if not delete_data:
                # A clear ran before or after the read: the list is empty or whole.
                assert len(data) in ((0, whole) if clear_data else (whole,)), len(data)
        self.reads = []

    def teardown(self):
        if self.reads:
            self.check_reads()
        for pool in self.threads:
            pool.shutdown(wait=True)


Lifetimes.TestCase.settings = settings(max_examples=EXAMPLES, stateful_step_count=25, deadline=None, database=None,
                                       suppress_health_check=list(HealthCheck))


class InterleavedLifetimes(Lifetimes.TestCase):
    pass


if __name__ == "__main__":
    unittest.main(verbosity=2)
