/*
 * Checks how text becomes numbers, vectors, matrices and booleans, and how values are written back
 * as text. Many cases fill the output variable with a telltale value first, so the check shows
 * whether a call wrote to it or left it alone. The refusal rules differ by target: a vector or
 * matrix with too few numbers stays untouched, ToComponents zeroes its output, and ToBool writes
 * false.
 */
#include "kzframework/kzparameterreader.h"

#include <gtest/gtest.h>

#include "support/expectassertion.h"
#include "support/testsupport.h"

using KZ::ParameterReader;

TEST(ParameterReaderTest, NumbersAndComponents) {
    glm::vec3 v3;
    ASSERT_TRUE(ParameterReader("  1.5\t-2  3e2 ").ToVec3(v3));
    EXPECT_EQ(v3, glm::vec3(1.5f, -2.0f, 300.0f));
    EXPECT_EQ(ParameterReader("  1.5\t-2  3e2 ").GetComponentCount(), 3);
    EXPECT_EQ(ParameterReader("").GetComponentCount(), 0);

    struct IntCase {
        const char* text;
        int32_t value;
    };
    // ToInt reads the leading digits and reports success even for "abc", so a true result does not
    // prove that a number was there. Too large a number stops at INT32_MAX instead of wrapping.
    for (const IntCase& c : {IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"-7", -7}, IntCase{" 42", 42},
                             IntCase{"99999999999", INT32_MAX}}) {
        int32_t value = -1;
        EXPECT_TRUE(ParameterReader(c.text).ToInt(value));
        EXPECT_EQ(value, c.value) << c.text;
    }
    // One to four numbers of a render parameter, the rest zero; none or too many read nothing.
    struct ComponentCase {
        const char* text;
        int count;
        glm::vec4 values;
    };
    for (const ComponentCase& c : {ComponentCase{"5", 1, {5, 0, 0, 0}}, ComponentCase{" 1 -2", 2, {1, -2, 0, 0}},
                                   ComponentCase{"1 2 3", 3, {1, 2, 3, 0}}, ComponentCase{"1 2 3 4", 4, {1, 2, 3, 4}},
                                   ComponentCase{"1 2 3 4 5", 0, {0, 0, 0, 0}}, ComponentCase{"", 0, {0, 0, 0, 0}}}) {
        // Starting from -1 proves that all four components are written: " 1 -2" gives (1, -2, 0,
        // 0), and five numbers give a count of 0 with four zeros.
        glm::vec4 values(-1.0f);
        EXPECT_EQ(ParameterReader(c.text).ToComponents(values), c.count) << c.text;
        EXPECT_EQ(values, c.values) << c.text;
    }
    float f = -1;
    EXPECT_TRUE(ParameterReader("0.25xyz").ToFloat(f));
    EXPECT_EQ(f, 0.25f);

    glm::quat q;
    ASSERT_TRUE(ParameterReader("1 0 0 0").ToQuat(q));
    EXPECT_EQ(q, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(q.w, 1.0f);

    glm::mat3 m3;
    ASSERT_TRUE(ParameterReader("1 2 3 4 5 6 7 8 9 10").ToMat3(m3));  // extra numbers are ignored
    EXPECT_EQ(m3[1], glm::vec3(4, 5, 6));  // column by column
    float plain[16];
    ASSERT_TRUE(ParameterReader("0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15").ToMat4(plain));
    EXPECT_EQ(plain[15], 15.0f);
}

TEST(ParameterReaderTest, TooFewComponentsAreRefused) {
    QvTest::LogRecorder log;
    // The 7s must survive the failed read, so a caller can preset a default before calling ToVec3.
    glm::vec3 v3(7.0f);
    EXPECT_FALSE(ParameterReader("1 2").ToVec3(v3));
    EXPECT_EQ(v3, glm::vec3(7.0f));
    glm::mat4 m4(3.0f);
    EXPECT_FALSE(ParameterReader("1 2 3").ToMat4(m4));
    EXPECT_EQ(m4, glm::mat4(3.0f));
    glm::vec2 v2;
    EXPECT_FALSE(ParameterReader("").ToVec2(v2));
    EXPECT_TRUE(log.Contains("numbers;")) << log.Text();
}

TEST(ParameterReaderTest, Booleans) {
    QvTest::DialogScript dialogs;
    struct Case {
        const char* text;
        bool value;
        bool accepted;
    };
    for (const Case& c : {Case{"True", true, true}, Case{"1", true, true}, Case{"False", false, true},
                          Case{"0", false, true}, Case{"true", false, false}, Case{"yes", false, false}}) {
        QvTest::LogRecorder log;
        // Starts as the opposite of the expected result, so even the refused texts "true" and
        // "yes" must actively write false. Matching is case-sensitive: "True" is accepted, "true"
        // is not.
        bool value = !c.value;
        QvTest::ExpectAssertion rejected(!c.accepted);
        EXPECT_EQ(ParameterReader(c.text).ToBool(value), c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(log.Contains("Wrong string value for Bool variable"), !c.accepted) << c.text;
    }
}

TEST(ParameterReaderTest, WrittenForms) {
    EXPECT_EQ(ParameterReader::FromValue(glm::vec2(0.5f, 0.25f)), "0.500000 0.250000");
    EXPECT_EQ(ParameterReader::FromValue(glm::quat(1, 0, 0, 0)), "1.000000 0.000000 0.000000 0.000000");
    // Floats are written with six decimals, so anything that rounds below 0.000001 is lost in the
    // text.
    EXPECT_EQ(ParameterReader::FromValue(1e-7f), "0.000000");
    EXPECT_EQ(ParameterReader::FromValue(-3), "-3");
    EXPECT_EQ(ParameterReader::FromValue(true), "True");
    EXPECT_EQ(ParameterReader::FromValue(false), "False");
    EXPECT_EQ(ParameterReader::FromValue(glm::mat3(1.0f)),
              "1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000");
    glm::mat4 m(0.0f);
    m[3][0] = 5.0f;  // column 3, row 0: the thirteenth number
    glm::mat4 back;
    // The round trip can be compared exactly because 0 and 5 survive six decimals unchanged.
    ASSERT_TRUE(ParameterReader(ParameterReader::FromValue(m)).ToMat4(back));
    EXPECT_EQ(back, m);
    EXPECT_EQ(ParameterReader(ParameterReader::FromValue(m)).GetComponentCount(), 16);
}
