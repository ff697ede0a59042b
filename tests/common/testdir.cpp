/*
 * Makes a uniquely named folder under the system temporary path and works in it until destruction.
 */
#include "tests/common/testdir.h"

#include <atomic>
#include <random>
#include <unistd.h>

namespace korvis::test {

ScopedTestDir::ScopedTestDir()
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The process id, a per-process counter and a random number keep names apart across objects
    // and processes.
    const auto name = "korvis-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
        + std::to_string(rd());
    mPath = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(mPath);
    mPrevious = std::filesystem::current_path();
    std::filesystem::current_path(mPath);
}

ScopedTestDir::~ScopedTestDir()
{
    std::error_code ec;
    // The error-code forms keep the destructor from throwing.
    std::filesystem::current_path(mPrevious, ec);
    std::filesystem::remove_all(mPath, ec);
}

} // namespace korvis::test
