/*
 * Checks that a Result tells a value from a failure when both are strings, and that a Status made
 * without arguments is a success while one made from fail keeps its message.
 */
#include "engine/result.h"

#include <gtest/gtest.h>

#include <string>

namespace morvesk {
namespace {

// Both returns start from text; only fail marks one as the failure.
Result<std::string> task_id(bool accepted)
{
    if (!accepted) return fail("El servicio no aceptó la canción.");
    return std::string("task-1");
}

// A value and a failure of the same type stay apart.
TEST(Result, TextValueAndTextFailureStayApart)
{
    const Result<std::string> accepted = task_id(true);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, "task-1");

    const Result<std::string> refused = task_id(false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "El servicio no aceptó la canción.");
}

TEST(Result, StatusIsSuccessUnlessFailed)
{
    const Status done;
    EXPECT_TRUE(done.ok());
    const Status failed = fail(std::string("disco lleno"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "disco lleno");
}

}  // namespace
}  // namespace morvesk
