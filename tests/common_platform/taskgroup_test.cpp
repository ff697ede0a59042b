// Work queued on the shared pool is waited for whole, tasks started by tasks included.
#include "platform/common/taskgroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace korvis::test {
namespace {

TEST(TaskGroup, WaitsForTasksStartedByTasks)
{
    constexpr int kNested = 32;
    std::vector<long long> sums(kNested, 0);
    std::atomic<int> ended{0};
    {
        TaskGroup group;
        group.start([&] {
            for (int i = 0; i < kNested; ++i)
                group.start([&, i] {
                    for (long long k = 0; k < 200000; ++k)
                        sums[size_t(i)] += k % 7;
                    ++ended;
                });
            ++ended;
        });
        group.wait();
        EXPECT_EQ(ended, kNested + 1);
        for (const long long sum : sums)
            EXPECT_EQ(sum, sums[0]);
        // A group may be used again once waited for; its destructor waits as wait() does.
        group.start([&] { ++ended; });
    }
    EXPECT_EQ(ended, kNested + 2);
}

} // namespace
} // namespace korvis::test
