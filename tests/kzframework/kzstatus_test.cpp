/*
 * Checks the success-or-failure types: Status, which carries a code and a message, and Result,
 * which holds either a value or a failed Status. ToString puts the name of the code before the
 * message, while UserMessage gives the message alone.
 */
#include "kzframework/kzresult.h"
#include "kzframework/kzstatus.h"

#include <gtest/gtest.h>

namespace {

using KZ::Status;

TEST(StatusTest, OkCarriesNothingAndFailuresKeepCodeAndMessage) {
    const Status ok = Status::Ok();
    EXPECT_TRUE(ok.IsOk());
    EXPECT_EQ(ok.GetCode(), Status::Code::Ok);
    EXPECT_EQ(ok.GetMessage(), "");
    EXPECT_EQ(ok.ToString(), "OK");
    // A Status must stay as small as one pointer, so adding a plain member beside it breaks this
    // check.
    EXPECT_EQ(sizeof(Status), sizeof(void*));

    const struct {
        Status status;
        Status::Code code;
        const char* text;
    } cases[] = {
        {Status::NotFound("a.qvg does not exist."), Status::Code::NotFound, "Not found: a.qvg does not exist."},
        {Status::Corrupt("a.qvg is damaged."), Status::Code::Corrupt, "Corruption: a.qvg is damaged."},
        {Status::NotSupported("newer"), Status::Code::NotSupported, "Not supported: newer"},
        {Status::InvalidArgument("mode"), Status::Code::InvalidArgument, "Invalid argument: mode"},
        {Status::IOError("disk"), Status::Code::IOError, "IO error: disk"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.status.IsOk()) << c.text;
        EXPECT_EQ(c.status.GetCode(), c.code) << c.text;
        EXPECT_EQ(c.status.ToString(), c.text);
    }
}

TEST(StatusTest, CopiesAreIndependentAndUpdateKeepsTheFirstCause) {
    Status first = Status::Corrupt("first");
    Status copy = first;
    // Overwriting the source after the copy shows that the copy does not lose its message with it.
    first = Status::Ok();
    EXPECT_EQ(copy.GetMessage(), "first");

    Status kept;
    kept.Update(Status::Ok());
    EXPECT_TRUE(kept.IsOk());
    kept.Update(Status::IOError("the cause"));
    // Update replaces only an Ok status. Once IOError is stored, the later NotSupported is
    // dropped, so a chain of steps reports what failed first.
    kept.Update(Status::NotSupported("a later, other reason"));
    EXPECT_EQ(kept.GetCode(), Status::Code::IOError);
    EXPECT_EQ(kept.GetMessage(), "the cause");

    Status moved = std::move(kept);
    EXPECT_EQ(moved.GetMessage(), "the cause");
}

}  // namespace

namespace {

TEST(ResultTest, HoldsAValueOrTheFailureThatNamesItsCause) {
    const KZ::Result<int> value = 7;
    ASSERT_TRUE(value.IsOk());
    EXPECT_EQ(*value, 7);
    EXPECT_TRUE(value.GetStatus().IsOk());
    EXPECT_EQ(KZ::UserMessage(value.GetStatus()), "");

    const KZ::Result<std::string> failed = KZ::Status::NotFound("cannot open 'a.tif': no such file");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.GetStatus().GetCode(), KZ::Status::Code::NotFound);
    // ValueOr gives the fallback because the Result holds a failure.
    EXPECT_EQ(failed.ValueOr("none"), "none");
    EXPECT_EQ(KZ::UserMessage(failed.GetStatus()), "cannot open 'a.tif': no such file");
    // With an empty message the text falls back to the name of the code, so the user never gets a
    // blank failure.
    EXPECT_EQ(KZ::UserMessage(KZ::Status::IOError("")), "IO error");

    KZ::Result<std::string> moved = std::string("kept");
    EXPECT_EQ(std::move(moved).Value(), "kept");
}

}  // namespace
