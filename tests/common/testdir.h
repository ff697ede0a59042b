#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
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

/// A SHA-256 digest of the file's bytes (empty when it cannot be read), to tell whether a file was
/// changed.
inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace korvis::test
