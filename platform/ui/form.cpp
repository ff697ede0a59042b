#include "platform/ui/form.h"

#include "platform/ui/forms.h"
#include "platform/ui/modalhost.h"
#include "platform/ui/programend.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"

#include "platform/ui/captionfit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace korvis::ui {

Form::Form(const QString &name, QWidget *parent) : QWidget(parent, parent ? Qt::Window : Qt::WindowFlags())
{
    setObjectName(name);
}

Form::~Form()
{
    if (mLoaded)
        Forms::forget(this);
}

double Form::Left() const
{
    return twipsGeometry(*this).left;
}

double Form::Top() const
{
    return twipsGeometry(*this).top;
}

double Form::Width() const
{
    return twipsGeometry(*this).width;
}

double Form::Height() const
{
    return twipsGeometry(*this).height;
}

void Form::setLeft(double left)
{
    moveTwips(*this, left, Top());
}

void Form::setTop(double top)
{
    moveTwips(*this, Left(), top);
}

void Form::setWidth(double width)
{
    resizeTwips(*this, width, Height());
}

void Form::setHeight(double height)
{
    resizeTwips(*this, Width(), height);
}

void Form::Move(double left, double top)
{
    moveTwips(*this, left, top);
}

void Form::Move(double left, double top, double width, double height)
{
    setTwipsGeometry(*this, left, top, width, height);
}

void Form::setMinimumTwipsSize(double width, double height)
{
    setMinimumSize(std::max(0, twipsToPixels(width)), std::max(0, twipsToPixels(height)));
}

void Form::Show()
{
    show();
    // The headless platform of the tests cannot raise windows and says so on every call.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise();
        activateWindow();
    }
}

void Form::showModal()
{
    if (programEnd().hasEnded())
        throw ProgramEnded{programEnd().exitCode()};
    modalHost().showModal(*this);
    // The window may be gone by now; only the program's state is looked at.
    if (programEnd().hasEnded())
        throw ProgramEnded{programEnd().exitCode()};
}

bool Form::Unload()
{
    return Forms::unload(this, UnloadMode::FormCode);
}

void Form::Form_QueryUnload(int &, int) {}

void Form::Form_Unload(int &) {}

void Form::closeEvent(QCloseEvent *event)
{
    if (!mLoaded) {
        // Not a loaded window (or its unload is complete): close as any widget does.
        event->accept();
        return;
    }
    if (mUnloading) {
        event->ignore();
        return;
    }
    // The user closed the window: it unloads, unless a handler cancels.
    if (Forms::unload(this, UnloadMode::FormControlMenu))
        event->accept();
    else
        event->ignore();
}

void Form::keepFrameOnScreen()
{
    const QScreen *shownOn = screen();
    if (!shownOn)
        return;
    const QRect available = shownOn->availableGeometry();
    // The platform window knows the frame the window manager put around it.
    const QRect frame = windowHandle() ? windowHandle()->frameGeometry() : frameGeometry();
    QPoint shift;
    if (frame.right() > available.right())
        shift.rx() = available.right() - frame.right();
    if (frame.left() + shift.x() < available.left())
        shift.rx() = available.left() - frame.left();
    if (frame.bottom() > available.bottom())
        shift.ry() = available.bottom() - frame.bottom();
    if (frame.top() + shift.y() < available.top())
        shift.ry() = available.top() - frame.top();
    if (shift.isNull())
        return;
    // A window's move places its frame, so the window manager keeps the title bar where it goes.
    move(frame.topLeft() + shift);
}

void Form::centreOnScreen()
{
    const QRect frame = frameGeometry();
    const double left = (ui::screen().Width() - pixelsToTwips(frame.width())) / 2.0;
    move(twipsToPixels(left), frame.y());
    const double top = (ui::screen().Height() - pixelsToTwips(frame.height())) / 2.0;
    move(frameGeometry().x(), twipsToPixels(top));
    // Until the window manager has framed a shown window, it may still place it where it likes.
    mCentreWhenFramed = isVisible() && mAwaitingFrame;
}

void Form::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    fitCaptions(*this);
    widenDropDowns(*this);
    keepFrameOnScreen();
    mCentreWhenFramed = false;
    if (QWindow *handle = windowHandle()) {
        // The frame's true size is known once the window manager has framed and exposed it.
        mAwaitingFrame = true;
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (mAwaitingFrame && watched == windowHandle() && isVisible()
        && (event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // Until the window manager's frame is known, each change may be the one that adds it.
        keepFrameOnScreen();
        if (!windowHandle()->frameMargins().isNull() || (windowFlags() & Qt::FramelessWindowHint)) {
            mAwaitingFrame = false;
            if (mCentreWhenFramed) {
                // Deferred: a move from inside the window's own event would be undone by it.
                QMetaObject::invokeMethod(this, [this] {
                    if (mCentreWhenFramed && isVisible())
                        centreOnScreen();
                }, Qt::QueuedConnection);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form::keyPressEvent(QKeyEvent *event)
{
    // A window shown as a dialog closes on Escape as by its close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && windowModality() != Qt::NonModal) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        emit modalEnded();
}

void Form::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

} // namespace korvis::ui
