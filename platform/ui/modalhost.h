#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include "platform/ui/errorboundary.h"

#include <stdexcept>

namespace korvis::ui {

class Form;

/// Shows windows modally: showModal() returns when the window is hidden or unloaded.
class ModalHost
{
public:
    virtual ~ModalHost() = default;
    virtual void showModal(Form &form) = 0;
};

/// Production: the window is shown application-modal and a local event loop runs until it is
/// hidden or unloaded.
class EventLoopModalHost : public ModalHost
{
public:
    void showModal(Form &form) override;
};

/**
 * Modal showing for tests. The window is shown (on the offscreen screen) and the next script of
 * the queue runs with it: it inspects the window and acts on it (presses buttons, sets texts,
 * closes it). When the script returns and the window is still shown, the host closes it as the
 * user would with the title bar. Windows shown by the script's actions take the following scripts,
 * so a whole flow runs synchronously to its end.
 *
 * With no script queued, a window is closed by the title bar at once.
 */
class ScriptedModalHost : public ModalHost
{
public:
    using Script = std::function<void(Form &)>;

    void showModal(Form &form) override;

    /// Queues a script for the next modal window; with a \a name that window must be the one shown
    /// (otherwise ScriptError).
    void expect(const QString &name, Script script);
    /// Queues a script for the next modal window, which must be a \a T.
    template <class T, class F>
    void expect(F script)
    {
        expect(QString(), [script = std::move(script)](Form &form) {
            auto *window = dynamic_cast<T *>(&form);
            if (!window)
                throw ScriptError("The modal window shown is not of the expected class");
            script(*window);
        });
    }

    /// Names of the windows shown modally, in order.
    const QStringList &shown() const { return mShown; }
    /// Scripts not used yet.
    int pendingScripts() const { return int(mScripts.size()); }
    /// How deeply modal showings are nested right now.
    int depth() const { return mDepth; }

private:
    struct Entry
    {
        QString name;
        Script script;
    };
    std::deque<Entry> mScripts;
    QStringList mShown;
    int mDepth = 0;
};

} // namespace korvis::ui
