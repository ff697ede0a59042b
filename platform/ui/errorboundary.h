#pragma once

#include <QString>

#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace korvis::ui {

/// A fault in a test's script of the services (a window or message the script did not expect).
/// It passes through the error boundary untouched, so the test sees it instead of a program end.
class ScriptError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/**
 * The one error boundary. An error that is not handled where it arises ends the program: the
 * pointer returns to the default, the error's message is shown in a message box and the program
 * ends (exit code 1). When the program has ended already, nothing more is shown.
 */
void endWithError(const QString &message);

/**
 * Decides whether an error that reached the boundary is a fault of a file outside the program (a
 * damaged or locked database, an unreadable data set) that the program survives. It shows its own
 * message (naming the file) and returns true, and the boundary then lets the program go on; false
 * leaves the error to endWithError(). A program sets one once its start is done, when no such
 * error can leave anything half made; an empty handler ends the program for every error.
 */
using FileFaultHandler = std::function<bool(const std::exception &)>;
void setFileFaultHandler(FileFaultHandler handler);

/// Runs \a code inside the boundary: a std::exception (or anything else thrown) ends the program
/// through endWithError(); ProgramEnded is taken quietly. True when \a code ran to its end.
bool runGuarded(const std::function<void()> &code);

/// Wraps a handler for a signal connection so that its errors stop at the boundary instead of
/// passing through Qt: connect(button, &QPushButton::clicked, this, guarded([this] { cmdOK_Click(); })).
/// The handler takes the signal's arguments or none.
/// Calls a signal handler with the signal's arguments, or with none when it takes none. A function
/// template of its own, so that only the branch taken is compiled: inside the generic lambda below,
/// a call that does not depend on the lambda's arguments is checked eagerly by clang.
template <class F, class... Args>
void callHandler(const F &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<const F &, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}

template <class F>
auto guarded(F handler)
{
    return [handler = std::move(handler)](auto &&...args) -> void {
        runGuarded([&] { callHandler(handler, std::forward<decltype(args)>(args)...); });
    };
}

} // namespace korvis::ui
