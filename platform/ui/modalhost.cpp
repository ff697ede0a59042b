#include "platform/ui/modalhost.h"

#include "platform/ui/form.h"
#include "platform/ui/forms.h"

#include <QEventLoop>
#include <QPointer>

namespace korvis::ui {

void EventLoopModalHost::showModal(Form &form)
{
    QPointer<Form> window(&form);
    QEventLoop loop;
    QObject::connect(&form, &Form::modalEnded, &loop, &QEventLoop::quit);
    QObject::connect(&form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form.setWindowModality(Qt::ApplicationModal);
    form.Show();
    if (window && window->isLoaded() && window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (window)
        window->setWindowModality(Qt::NonModal);
}

void ScriptedModalHost::expect(const QString &name, Script script)
{
    mScripts.push_back(Entry{name, std::move(script)});
}

void ScriptedModalHost::showModal(Form &form)
{
    const QString name = form.Name();
    mShown << name;
    QPointer<Form> window(&form);
    form.setWindowModality(Qt::ApplicationModal);
    form.show();

    struct DepthGuard
    {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(mDepth);

    if (!mScripts.empty()) {
        Entry entry = std::move(mScripts.front());
        mScripts.pop_front();
        if (!entry.name.isEmpty() && entry.name != name)
            throw ScriptError("Modal window " + name.toStdString() + " shown where the script expected "
                                   + entry.name.toStdString());
        entry.script(form);
    }

    if (window && window->isLoaded() && window->isVisible()) {
        if (!Forms::unload(window, UnloadMode::FormControlMenu))
            throw ScriptError("Modal window " + name.toStdString() + " refused to close");
    } else if (window && window->isVisible()) {
        window->hide();
    }
    if (window)
        window->setWindowModality(Qt::NonModal);
}

} // namespace korvis::ui
