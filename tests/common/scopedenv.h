#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace korvis::test {

/// Sets an environment variable for the life of the object and then puts it back exactly as it
/// was: the old value, or unset when it was unset (an empty value is not the same as none:
/// std::filesystem::temp_directory_path takes an empty TMPDIR for a folder and fails on it).
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : mName(name)
        , mWasSet(qEnvironmentVariableIsSet(name))
        , mOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (mWasSet)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *mName;
    bool mWasSet;
    QByteArray mOld;
};

} // namespace korvis::test
