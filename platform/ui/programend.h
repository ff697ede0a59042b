#pragma once

namespace korvis::ui {

/**
 * Thrown to unwind the running code once the program has ended, so that nothing after an End()
 * runs. Deliberately not a std::exception: the error boundary and runGuarded() catch it quietly,
 * and a handler's catch (const std::exception &) never swallows it.
 */
struct ProgramEnded
{
    int exitCode = 0;
};

/// The end of the program.
class ProgramEnd
{
public:
    virtual ~ProgramEnd() = default;
    /// Ends the program with \a exitCode. Returns to the caller; a second call does nothing.
    virtual void end(int exitCode) = 0;
    virtual bool hasEnded() const = 0;
    virtual int exitCode() const = 0;
};

/// Production end: hides and drops every window without running its unload handlers and leaves
/// all event loops; Application::run() returns the exit code.
class ApplicationEnd : public ProgramEnd
{
public:
    void end(int exitCode) override;
    bool hasEnded() const override { return mEnded; }
    int exitCode() const override { return mExitCode; }

private:
    bool mEnded = false;
    int mExitCode = 0;
};


/// Ends the program at once: ends it through the program-end service, then throws ProgramEnded
/// so that no further statement of the caller runs.
[[noreturn]] void End(int exitCode = 0);

} // namespace korvis::ui
