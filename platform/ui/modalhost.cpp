/*
 * Runs a form modally by spinning a local event loop until the form is hidden, unloaded or
 * destroyed.
 */
#include "platform/ui/modalhost.h"

#include "platform/ui/form.h"
#include "platform/ui/forms.h"

#include <QEventLoop>
#include <QPointer>

namespace korvis::ui {

void EventLoopModalHost::showModal(Form &form)
{
    // Becomes null if the form is deleted while it is shown.
    QPointer<Form> window(&form);
    QEventLoop loop;
    QObject::connect(&form, &Form::modalEnded, &loop, &QEventLoop::quit);
    QObject::connect(&form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form.setWindowModality(Qt::ApplicationModal);
    form.Show();
    // A form already hidden or unloaded during Show would never signal the loop to quit, so the
    // loop is skipped.
    if (window && window->isLoaded() && window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (window)
        window->setWindowModality(Qt::NonModal);
}

} // namespace korvis::ui
