/*
 * ScopedTestDir makes a fresh directory current for its lifetime, then restores the old working
 * directory and deletes the new one.
 */
#include "tests/common/testdir.h"

#include <gtest/gtest.h>

using korvis::test::ScopedTestDir;

TEST(ScopedTestDir, IsCurrentWhileAliveAndRemovedAfter)
{
    const auto before = std::filesystem::current_path();
    std::filesystem::path made;
    {
        ScopedTestDir dir;
        made = dir.path();
        EXPECT_EQ(std::filesystem::current_path(), made);
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_FALSE(std::filesystem::exists(made));
}
