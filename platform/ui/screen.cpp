/*
 * Maps the program's pointer values to Qt cursor shapes, kept as at most one application override
 * cursor, and reports the primary screen's size in twips.
 */
#include "platform/ui/screen.h"

#include "platform/ui/twips.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace korvis::ui {

namespace {

Qt::CursorShape cursorShape(int pointer)
{
    switch (pointer) {
    case Pointer::Cross:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case Pointer::Hourglass:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 13:
        return Qt::BusyCursor;
    case 99:
        return Qt::PointingHandCursor;
    default:
        // Values not listed, Default and Arrow among them, show the arrow cursor.
        return Qt::ArrowCursor;
    }
}

QSize screenPixels()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    // Without a primary screen the size falls back to 1024 by 768 pixels.
    return QSize(1024, 768);
}

} // namespace

QtScreen::~QtScreen()
{
    // The check on qGuiApp skips the restore once the application object is gone.
    if (mOverrideSet && qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

void QtScreen::setMousePointer(int pointer)
{
    mPointer = pointer;
    // Default removes the single override if one is set, so one call undoes any number of earlier
    // pointer changes.
    if (pointer == Pointer::Default) {
        if (mOverrideSet)
            QGuiApplication::restoreOverrideCursor();
        mOverrideSet = false;
        return;
    }
    // Keep at most one override on Qt's stack, so the pointer stays a single value.
    if (mOverrideSet) {
        QGuiApplication::changeOverrideCursor(QCursor(cursorShape(pointer)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(cursorShape(pointer)));
        mOverrideSet = true;
    }
}

double QtScreen::Width() const
{
    return pixelsToTwips(screenPixels().width());
}

double QtScreen::Height() const
{
    return pixelsToTwips(screenPixels().height());
}

} // namespace korvis::ui
