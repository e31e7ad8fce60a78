/*
 * Checks how a parameter turns a shader type code into a number of 4-byte words and writes values,
 * typed or read from XML, into memory the caller owns. The write tests place that memory between
 * two runs of guard words, so a write of the wrong length shows up as a changed guard. Refusals
 * are checked through the setter's result, the recorded log or the words left untouched.
 */
#include "rendering/kzmaterials/kzparameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <pugixml.hpp>

#include "rendering/kzshader/kzshader.h"
#include "support/testsupport.h"

namespace {

using KZ::Parameter;
using KZ::Shader;

// No test writes this value, so a guard word that differs from it has been overwritten.
constexpr float k_guard = 1234.5f;

// A block with guard words on both sides of the parameter's words.
struct GuardedBlock {
    // Sixteen guards on each side match the largest type tested, a mat4. Sixteen words wrongly
    // written into a one-word block of 33 still end inside the vector and fail the check instead
    // of corrupting the heap.
    explicit GuardedBlock(uint32_t words) : values(words + 2 * 16, k_guard) {}
    // The argument is ignored; the result is the first word after the leading guards.
    float* At(uint32_t) { return values.data() + 16; }
    bool GuardsIntact(uint32_t words) const {
        for (size_t i = 0; i < values.size(); ++i)
            if ((i < 16 || i >= 16 + words) && values[i] != k_guard)
                return false;
        return true;
    }
    std::vector<float> values;
};

TEST(Parameter, WordCountsFollowTheType) {
    EXPECT_EQ(Parameter::WordCount(Shader::KZ_INT), 1u);
    EXPECT_EQ(Parameter::WordCount(Shader::KZ_SAMPLER_3D), 1u);
    EXPECT_EQ(Parameter::WordCount(Shader::KZ_FLOAT_VEC3), 3u);
    EXPECT_EQ(Parameter::WordCount(35669), 4u);  // ivec4
    EXPECT_EQ(Parameter::WordCount(Shader::KZ_FLOAT_MAT3), 9u);
    EXPECT_EQ(Parameter::WordCount(Shader::KZ_FLOAT_MAT4), 16u);
    // A type without words gives 0, and the load test below then builds a block of guards alone.
    EXPECT_EQ(Parameter::WordCount(35680), 0u);  // samplerCube
    EXPECT_EQ(Parameter::WordCount(35670), 0u);  // bool
}

TEST(Parameter, SlotKeepsTheGlobalFlagApart) {
    Parameter p(3, Shader::KZ_FLOAT, 1, 7);
    EXPECT_EQ(p.GetSlot(), 7u);
    EXPECT_FALSE(p.IsGlobal());
    p.SetSlot(2, true);
    EXPECT_EQ(p.GetSlot(), 2u);
    EXPECT_TRUE(p.IsGlobal());
}

// A setter of the wrong type is reported and writes nothing; the right one writes exactly its words.
TEST(Parameter, TypedSettersWriteOnlyTheirOwnType) {
    QvTest::LogRecorder log;
    Parameter vec3(0, Shader::KZ_FLOAT_VEC3, 1, 0);
    GuardedBlock block(3);
    EXPECT_FALSE(vec3.SetMat4(block.At(0), glm::mat4(2.0f)));
    EXPECT_FALSE(vec3.SetFloat(block.At(0), 1.0f));
    EXPECT_FALSE(vec3.SetInt(block.At(0), 1));
    EXPECT_TRUE(log.Contains("GetType() == Shader::KZ_FLOAT_MAT4"));
    EXPECT_TRUE(log.Contains("kzframework/kzmaterials/kzparameter"));
    // With 0 words the vec3's own three words count as guards too, so a refused setter that wrote
    // inside its block would also be caught.
    EXPECT_TRUE(block.GuardsIntact(0));
    EXPECT_TRUE(vec3.SetVec3(block.At(0), glm::vec3(1, 2, 3)));
    EXPECT_EQ(block.values[16 + 2], 3.0f);
    EXPECT_TRUE(block.GuardsIntact(3));

    Parameter sampler(0, Shader::KZ_SAMPLER_2D, 1, 0);
    GuardedBlock samplerBlock(1);
    EXPECT_TRUE(sampler.SetInt(samplerBlock.At(0), 5));
    int32_t unit = 0;
    // The unit is stored as integer bits in a float word, so it is copied out bytewise; reading it
    // as a float would not give 5.
    std::memcpy(&unit, samplerBlock.At(0), 4);
    EXPECT_EQ(unit, 5);
    EXPECT_TRUE(samplerBlock.GuardsIntact(1));
}

// A "type" text needing more words than the uniform holds never writes past its words.
TEST(Parameter, LoadRefusesTypesLargerThanTheUniform) {
    struct Case {
        uint32_t uniformType;
        const char* xml;
        bool written;
        float first;
    };
    // A smaller text type is accepted: vec3 needs 3 words and fits the 4 of a vec4 uniform.
    const Case cases[] = {
        {Shader::KZ_FLOAT, R"(<parameter type="mat4" value="1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"/>)", false, 0},
        {35680, R"(<parameter type="samplerCube" value="3"/>)", false, 0},
        {Shader::KZ_FLOAT_VEC2, R"(<parameter type="vec4" value="1 2 3 4"/>)", false, 0},
        {Shader::KZ_FLOAT, R"(<parameter type="float" value="0.5"/>)", true, 0.5f},
        {Shader::KZ_FLOAT_VEC4, R"(<parameter type="vec3" value="7 8 9"/>)", true, 7.0f},
        {Shader::KZ_FLOAT, R"(<parameter type="double" value="3"/>)", false, 0},
        {Shader::KZ_FLOAT_MAT4, R"(<parameter type="mat4" value="9 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"/>)", true, 9.0f},
    };
    QvTest::LogRecorder log;
    for (const Case& test : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(test.xml));
        const Parameter p(0, test.uniformType, 1, 0);
        GuardedBlock block(p.GetWordCount());
        // The parameter's words start at 0 instead of the guard value, so a refused load is
        // recognised by a first word that is still 0.
        for (uint32_t i = 0; i < p.GetWordCount(); ++i)
            block.At(0)[i] = 0.0f;
        p.Load(doc.first_child(), block.At(0));
        EXPECT_TRUE(block.GuardsIntact(p.GetWordCount())) << test.xml;
        // With 0 words, the word at At(0) is a guard holding 1234.5, not a value to compare.
        if (p.GetWordCount() > 0) {
            EXPECT_EQ(block.At(0)[0], test.written ? test.first : 0.0f) << test.xml;
        }
    }
}

}  // namespace
