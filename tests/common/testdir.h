#pragma once

#include <QString>
#include <filesystem>

namespace korvis::test {

/// A fresh temporary folder made the current directory for the life of the object; the previous
/// current directory is restored and the folder removed afterwards.
class ScopedTestDir
{
public:
    ScopedTestDir();
    ~ScopedTestDir();
    ScopedTestDir(const ScopedTestDir &) = delete;
    ScopedTestDir &operator=(const ScopedTestDir &) = delete;

    const std::filesystem::path &path() const { return mPath; }
    /// Path of a file inside the folder.
    std::filesystem::path file(const std::string &name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
    std::filesystem::path mPrevious;
};

} // namespace korvis::test
