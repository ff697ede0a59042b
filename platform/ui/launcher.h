#pragma once

#include <QString>

#include <vector>

namespace korvis::ui {

/// How a started program's window is shown.
enum class WindowStyle : int {
    Hide = 0,
    NormalFocus = 1,
    MinimizedFocus = 2,
    MaximizedFocus = 3,
    NormalNoFocus = 4,
    MinimizedNoFocus = 6,
};

/// Starts another program by its command line without waiting for it.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    /// Starts \a commandLine (program and arguments; quote a part that holds blanks). True when the
    /// program started, false when it could not be started.
    virtual bool start(const QString &commandLine, WindowStyle style) = 0;
};

/// Starts programs as detached processes. The window style is a wish that the desktop may ignore.
class ProcessLauncher : public ProgramLauncher
{
public:
    bool start(const QString &commandLine, WindowStyle style) override;
};


} // namespace korvis::ui
