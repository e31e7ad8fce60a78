// Rasters to numpy arrays and back in an embedded interpreter: every format of the table with
// odd widths (padded scan lines), the arrays the bridge converts or refuses, and the capture
// of what Python prints.
#include "pythonbridge/pythonbridge.h"

#include <Python.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/testsupport.h"

namespace {

// The result of a Python expression over `a` as text (str()).
std::string Eval(const std::string& expression, PyObject* a) {
    // Each call gets its own namespace, so names from one expression cannot leak into the next.
    // The builtins are put in explicitly for str and __import__ to resolve. Setting a dictionary
    // item takes its own reference, so the caller still owns `a`.
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    if (a) PyDict_SetItemString(globals, "a", a);
    // Wrapping the expression in str() makes a successful result a Python string whatever its
    // type, which PyUnicode_AsUTF8 below requires.
    PyObject* result = PyRun_String(("str(" + expression + ")").c_str(), Py_eval_input, globals, globals);
    std::string text = "<error>";
    // The UTF-8 buffer belongs to the result object, so it is copied into the std::string before
    // the reference is dropped.
    if (result) text = PyUnicode_AsUTF8(result);
    else PyErr_Print();
    // The X form accepts null, which is what a failed expression leaves here.
    Py_XDECREF(result);
    Py_DECREF(globals);
    return text;
}

// A new reference to the value of a Python expression (numpy imported as np).
PyObject* Make(const std::string& expression) {
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyRun_String("import numpy as np", Py_file_input, globals, globals);
    // The import above ran as a statement and stored np in globals, where this evaluation finds
    // it. Only the second call uses Py_eval_input, because that mode accepts a single expression
    // and returns its value.
    PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
    if (!value) PyErr_Print();
    // The value holds a reference of its own and outlives the namespace. The caller must release
    // it, and gets null if the expression raised.
    Py_DECREF(globals);
    return value;
}

// Lowercase, two digits per byte and no separators, the same form that Python's bytes.hex() gives,
// so the two texts can be compared directly.
std::string Hex(const unsigned char* bytes, size_t size) {
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

// The raster's voxels as tight rows (no padding).
std::string TightHex(const Raster& r) {
    std::string out;
    const glm::ivec3 s = r.GetSize();
    // Slices outermost, then rows: the C order of an array with shape (z, y, x, channels).
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y) out += Hex(r.GetScanLinePtr(y, z), r.GetScanLineSize());
    return out;
}

class PythonBridgeTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests below call numpy through the bridge,
    // so the interpreter and the import must both be in place by then.
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(Pyqvistor::IsAvailable(&why)) << why;
        ASSERT_TRUE(ImportNumpy());
    }
};

// A numpy type name as str(a.dtype) prints it, with the raster formats for one to four channels;
// the format for c channels is at index c - 1.
struct Row {
    const char* dtype;
    Raster::DataType types[4];
};
const Row k_table[] = {
    {"uint8", {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8}},
    {"uint16", {Raster::R16, Raster::RG16, Raster::RGB16, Raster::RGBA16}},
    {"uint32", {Raster::R32, Raster::RG32, Raster::RGB32, Raster::RGBA32}},
    {"float32", {Raster::RF, Raster::RGF, Raster::RGBF, Raster::RGBAF}},
    {"float16", {Raster::RHF, Raster::RGHF, Raster::RGBHF, Raster::RGBAHF}},
};

TEST_F(PythonBridgeTest, EveryFormatConvertsBothWaysWithPaddedRows) {
    for (const Row& row : k_table)
        for (int c = 1; c <= 4; ++c)
            for (int width : {1, 3, 5, 8}) {
                const Raster::DataType type = row.types[c - 1];
                const glm::ivec3 size(width, 3, 2);
                Raster raster = Raster::ConstructEmpty(type, size);
                ASSERT_TRUE(raster.Valid());
                for (int z = 0; z < size.z; ++z)
                    for (int y = 0; y < size.y; ++y) {
                        unsigned char* line = raster.GetScanLinePtr(y, z);
                        // Finite sample patterns: the bytes stay below 0x70 in every sample kind.
                        for (size_t i = 0; i < raster.GetScanLineSize(); ++i) line[i] = uint8_t((i * 13 + y * 5 + z * 7) % 0x70);
                    }
                const std::string what = std::string(row.dtype) + " x" + std::to_string(c) + " width " + std::to_string(width);
                PyObject* array = Pyqvistor::GetRasterAsNumpyArray(raster);
                ASSERT_NE(array, nullptr) << what;
                EXPECT_EQ(Eval("a.dtype", array), row.dtype) << what;
                // The axes are reversed: a raster of size (width, 3, 2) becomes an array of shape
                // (2, 3, width, channels).
                EXPECT_EQ(Eval("a.shape", array), "(2, 3, " + std::to_string(width) + ", " + std::to_string(c) + ")") << what;
                // tobytes() lists the elements in C order without gaps, so a padding byte copied
                // into the array as if it were a voxel would shift everything after it.
                EXPECT_EQ(Eval("a.tobytes().hex()", array), TightHex(raster)) << what;
                const Raster back = GetRasterFromNumpyArray(array);
                ASSERT_TRUE(back.Valid()) << what;
                EXPECT_EQ(back.GetDataType(), type) << what;
                EXPECT_EQ(back.GetSize(), size) << what;
                ASSERT_EQ(back.GetDataSize(), raster.GetDataSize()) << what;
                // Here the whole buffer is compared, not just the tight rows.
                EXPECT_EQ(std::memcmp(back.GetBuffer().get(), raster.GetBuffer().get(), raster.GetDataSize()), 0) << what;
                Py_DECREF(array);
                // Passing false drops the channel axis, which is possible only for one channel.
                // The three-axis array must then read back as a single-channel raster.
                if (c == 1) {
                    PyObject* plain = Pyqvistor::GetRasterAsNumpyArray(raster, false);
                    EXPECT_EQ(Eval("a.shape", plain), "(2, 3, " + std::to_string(width) + ")") << what;
                    const Raster fromPlain = GetRasterFromNumpyArray(plain);
                    EXPECT_EQ(fromPlain.GetDataType(), type) << what;
                    EXPECT_EQ(TightHex(fromPlain), TightHex(raster)) << what;
                    Py_DECREF(plain);
                }
            }
}

TEST_F(PythonBridgeTest, ArraysAreConvertedOrRefused) {
    // The accepted cases include views whose memory order differs from their logical order:
    // reversed channels (a negative stride), every second column, and big-endian samples. Copying
    // their raw memory would give wrong voxels. The shape (3, 2, 5) has unequal y and z, so
    // swapping these axes shows up in the size.
    struct Case {
        const char* expression;
        bool valid;
        Raster::DataType type;
        glm::ivec3 size;
        const char* values;  // the raster's voxels as the array a Python list would show, "" to skip
    } cases[] = {
        {"np.arange(30, dtype=np.float64).reshape(2, 3, 5) / 4", true, Raster::RF, {5, 3, 2}, ""},
        {"np.arange(60, dtype=np.uint16).reshape(2, 3, 5, 2)[:, :, :, ::-1]", true, Raster::RG16, {5, 3, 2}, ""},
        {"np.arange(120, dtype=np.uint8).reshape(2, 3, 10, 2)[:, :, ::2, :]", true, Raster::RG8, {5, 3, 2}, ""},
        {"np.arange(30, dtype='>u2').reshape(2, 3, 5)", true, Raster::R16, {5, 3, 2}, ""},
        {"np.arange(30, dtype=np.uint32).reshape(3, 2, 5)", true, Raster::R32, {5, 2, 3}, ""},
        {"np.zeros((2, 3, 5), dtype=np.int32)", false, Raster::R8, {0, 0, 0}, ""},
        {"np.zeros((2, 3, 5), dtype=np.uint64)", false, Raster::R8, {0, 0, 0}, ""},
        {"np.zeros((2, 3, 5), dtype=np.int8)", false, Raster::R8, {0, 0, 0}, ""},
        {"np.zeros((2, 3, 5, 5), dtype=np.uint8)", false, Raster::R8, {0, 0, 0}, ""},
        {"np.zeros((2, 3, 5, 0), dtype=np.uint8)", false, Raster::R8, {0, 0, 0}, ""},
        {"np.zeros((3, 5), dtype=np.uint8)", false, Raster::R8, {0, 0, 0}, ""},
        {"np.zeros((0, 3, 5), dtype=np.uint8)", false, Raster::R8, {0, 0, 0}, ""},
        {"[1, 2, 3]", false, Raster::R8, {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        PyObject* array = Make(c.expression);
        ASSERT_NE(array, nullptr) << c.expression;
        const Raster raster = GetRasterFromNumpyArray(array);
        EXPECT_EQ(raster.Valid(), c.valid) << c.expression;
        // A refused array must give an invalid raster and no exception; there is nothing more to
        // compare for it.
        if (c.valid) {
            EXPECT_EQ(raster.GetDataType(), c.type) << c.expression;
            EXPECT_EQ(raster.GetSize(), c.size) << c.expression;
            // Back to numpy, the values equal the source's, in C order.
            PyObject* back = Pyqvistor::GetRasterAsNumpyArray(raster);
            PyObject* globals = PyDict_New();
            PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
            PyDict_SetItemString(globals, "a", back);
            PyDict_SetItemString(globals, "b", array);
            // The array from the raster has a trailing channel axis even for one channel, so (2,
            // 3, 5, 1) is reshaped to the source's (2, 3, 5). astype brings the source to the
            // raster's sample type and native byte order. Exact equality holds even for the
            // float64 source, since quarters up to 29 / 4 = 7.25 are exact in float32.
            PyObject* same = PyRun_String("bool((a.reshape(b.shape) == b.astype(a.dtype)).all())", Py_eval_input,
                                          globals, globals);
            ASSERT_NE(same, nullptr) << c.expression;
            // bool() returns one of Python's two singletons, so comparing the pointers is enough.
            EXPECT_EQ(same, Py_True) << c.expression;
            Py_XDECREF(same);
            Py_DECREF(globals);
            Py_DECREF(back);
        }
        Py_DECREF(array);
    }
    EXPECT_FALSE(GetRasterFromNumpyArray(nullptr).Valid());
}

TEST_F(PythonBridgeTest, ArraysKeepTheirBytesAfterTheRasterGoesAndPrintIsCaptured) {
    PyObject* array = nullptr;
    {
        // The raster is destroyed at the end of this block, before the array is read. An array
        // that merely pointed into its buffer would then read freed memory.
        Raster raster = Raster::ConstructEmpty(Raster::R8, {3, 1, 1});
        raster.GetBuffer().get()[1] = 42;
        array = Pyqvistor::GetRasterAsNumpyArray(raster);
    }
    // Byte 1 is the voxel at x = 1, so 42 is the second entry on the third axis, and the innermost
    // lists hold one channel each.
    EXPECT_EQ(Eval("a.tolist()", array), "[[[[0], [42], [0]]]]");
    Py_DECREF(array);

    PyObject* logger = PyInit_logger();
    ASSERT_NE(logger, nullptr);
    // The captured text accumulates, so the check below is made relative to what was already
    // there.
    const std::string before = Pyqvistor::GetCapturedOutput();
    ASSERT_EQ(PyRun_SimpleString("print('x')\nimport sys\nsys.stderr.write('oops')\nsys.stdout.flush()"), 0);
    // The newline comes from print. Both streams go into one text in the order they were written.
    EXPECT_EQ(Pyqvistor::GetCapturedOutput(), before + "x\noops");
    Py_DECREF(logger);

    EXPECT_EQ(Pyqvistor::RunPythonScript("print(1)", {"a"}), "");
    EXPECT_EQ(GetPackageVersionString("numpy"), "");
    EXPECT_FALSE(SLIC(Raster(), Raster(), glm::vec3(1.0f), 1.0f, 10).Valid());
    InitSkimage();
    // With no `a` passed, the expression relies on the builtins alone, and so it imports sys
    // inline.
    EXPECT_NE(Eval("__import__('sys').path[-1]", nullptr).find("python"), std::string::npos);
}

// Without numpy (a package of that name that fails to import) the conversions refuse.
TEST(PythonBridgeWithoutNumpy, ConversionsRefuse) {
    // In this style the child process starts the test program afresh and runs this test from the
    // top, so it does not inherit an interpreter that has already loaded numpy. The folder set up
    // below is therefore created again in the child, which uses its own path.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QvTest::ScratchDir dir;
    std::filesystem::create_directories(dir / "numpy");
    // Entries of PYTHONPATH are searched before the installed packages, so this package hides a
    // real numpy.
    QvTest::WriteFileBytes(dir / "numpy" / "__init__.py", "raise ImportError('no numpy here')\n");
    const std::string path = dir.Path().string();
    // The variable has to be set before the first bridge call, because Python reads it when the
    // interpreter starts. The child exits with 0 only if both the conversion and the import
    // refuse.
    EXPECT_EXIT(
        {
            setenv("PYTHONPATH", path.c_str(), 1);
            const Raster raster = Raster::ConstructEmpty(Raster::R8, {2, 2, 1});
            PyObject* array = Pyqvistor::GetRasterAsNumpyArray(raster);
            const bool imported = ImportNumpy();
            std::exit(array == nullptr && !imported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
