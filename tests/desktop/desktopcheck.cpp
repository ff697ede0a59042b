// The desktop check: a library of its own that a program loads only when KORVIS_DESKTOP_CHECK
// names a check script, so that the programs carry none of it.
#include "platform/ui/desktopcheck.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLibrary>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <climits>
#include <cstdlib>
#include <deque>
#include <functional>
#include <type_traits>
#include <unistd.h>

namespace korvis::ui {

namespace {

/// The window checks of the program's own runtime, lent by the program when it starts the check.
WindowProblemsFunction gWindowProblems = nullptr;

QStringList windowProblems(const QWidget &window)
{
    return gWindowProblems(window);
}

/// Real input through the X server's test extension, loaded when needed so the programs do not
/// depend on it.
class XInput
{
public:
    bool open(QString &error)
    {
        if (mDisplay)
            return true;
        QLibrary x11(QStringLiteral("X11"), 6);
        QLibrary xtst(QStringLiteral("Xtst"), 6);
        if (!x11.load() || !xtst.load()) {
            error = QStringLiteral("the X libraries (libX11, libXtst) cannot be loaded");
            return false;
        }
        openDisplay = reinterpret_cast<OpenDisplay>(x11.resolve("XOpenDisplay"));
        flush = reinterpret_cast<Flush>(x11.resolve("XFlush"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode>(x11.resolve("XKeysymToKeycode"));
        stringToKeysym = reinterpret_cast<StringToKeysym>(x11.resolve("XStringToKeysym"));
        motion = reinterpret_cast<Motion>(xtst.resolve("XTestFakeMotionEvent"));
        button = reinterpret_cast<Button>(xtst.resolve("XTestFakeButtonEvent"));
        key = reinterpret_cast<Key>(xtst.resolve("XTestFakeKeyEvent"));
        if (!openDisplay || !flush || !keysymToKeycode || !stringToKeysym || !motion || !button || !key) {
            error = QStringLiteral("the X test extension's functions are missing");
            return false;
        }
        mDisplay = openDisplay(nullptr);
        if (!mDisplay)
            error = QStringLiteral("the display cannot be opened for input");
        return mDisplay != nullptr;
    }

    /// A click of the left (1) or right (3) mouse button at a point of the screen.
    void click(const QPoint &global, unsigned int which = 1)
    {
        motion(mDisplay, -1, global.x(), global.y(), 0);
        button(mDisplay, which, 1, 0);
        button(mDisplay, which, 0, 0);
        flush(mDisplay);
    }

    /// A key pressed while a modifier (a key name such as "Control_L") is held down.
    bool chord(const QString &modifierName, const QString &keyName)
    {
        const unsigned long modifierSym = stringToKeysym(modifierName.toLatin1().constData());
        const unsigned char modifier = modifierSym ? keysymToKeycode(mDisplay, modifierSym) : 0;
        if (!modifier)
            return false;
        key(mDisplay, modifier, 1, 0);
        const bool pressed = press(keyName);
        key(mDisplay, modifier, 0, 0);
        flush(mDisplay);
        return pressed;
    }

    bool press(const QString &keyName)
    {
        const unsigned long sym = stringToKeysym(keyName.toLatin1().constData());
        const unsigned char code = sym ? keysymToKeycode(mDisplay, sym) : 0;
        if (!code)
            return false;
        key(mDisplay, code, 1, 0);
        key(mDisplay, code, 0, 0);
        flush(mDisplay);
        return true;
    }

private:
    using OpenDisplay = void *(*)(const char *);
    using Flush = int (*)(void *);
    using KeysymToKeycode = unsigned char (*)(void *, unsigned long);
    using StringToKeysym = unsigned long (*)(const char *);
    using Motion = int (*)(void *, int, int, int, unsigned long);
    using Button = int (*)(void *, unsigned int, int, unsigned long);
    using Key = int (*)(void *, unsigned int, int, unsigned long);
    OpenDisplay openDisplay = nullptr;
    Flush flush = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;
    Key key = nullptr;
    void *mDisplay = nullptr;
};

constexpr int kWaitMs = 60000;
constexpr int kTickMs = 25;

/// The windows a user sees: shown top-level windows other than menus, tooltips and drop-downs.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> result;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop)
            continue;
        result << widget;
    }
    return result;
}

QString describe(const QWidget *window)
{
    QString text = QStringLiteral("%1 \"%2\"").arg(window->objectName(), window->windowTitle());
    if (const auto *box = qobject_cast<const QMessageBox *>(window))
        text += QStringLiteral(" saying \"%1\"").arg(box->text());
    if (window->windowHandle() && !window->windowHandle()->isExposed())
        text += QStringLiteral(" (not exposed)");
    if (window->windowHandle() && window->windowHandle()->frameMargins().isNull())
        text += QStringLiteral(" (not framed)");
    return text;
}

/// A script's text: steps are split at blanks, so "\\uXXXX" stands for any character (\\u0020 for a
/// blank).
QString scriptText(const QString &written)
{
    QString text;
    for (qsizetype i = 0; i < written.size(); ++i) {
        bool ok = false;
        const ushort code = written.mid(i + 2, 4).toUShort(&ok, 16);
        if (written.mid(i, 2) == QLatin1String("\\u") && i + 6 <= written.size() && ok) {
            text += QChar(code);
            i += 5;
        } else {
            text += written[i];
        }
    }
    return text;
}

/// How far the window's frame lies from the middle of its screen, in pixels along each axis.
QPoint offCentre(const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen || !window.windowHandle())
        return QPoint(INT_MAX, INT_MAX);
    const QRect frame = window.windowHandle()->frameGeometry();
    const QRect whole = screen->geometry();
    return QPoint(std::abs(frame.center().x() - whole.center().x()), std::abs(frame.center().y() - whole.center().y()));
}

QWidget *shownWindow(const QString &name)
{
    // A message box has no name of its own: it answers to its class name.
    for (QWidget *window : shownWindows())
        if (window->objectName() == name || (window->objectName().isEmpty() && name == QLatin1String(window->metaObject()->className())))
            return window;
    return nullptr;
}

/// Shown, exposed and, where the window manager frames it, framed.
/// How long a framed window may take to reach its place: a move asked of the window manager is
/// carried out later, and later still on a busy machine.
constexpr int kPlacingMs = 5000;

bool settled(QWidget *window)
{
    if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
        return false;
    const bool framed = !(window->windowFlags() & Qt::FramelessWindowHint);
    if (framed && window->windowHandle()->frameMargins().isNull())
        return false;
    // Outside the screen, the window may still be on its way; a window that stays there is a fault
    // the check reports once the time to place it is over. A window shown again starts afresh.
    const char *const sinceName = "korvisFramedSince";
    const QScreen *screen = window->screen();
    QVariant since = window->property(sinceName);
    if (screen && !screen->availableGeometry().contains(window->windowHandle()->frameGeometry())) {
        if (!since.isValid()) {
            since = QDateTime::currentMSecsSinceEpoch();
            window->setProperty(sinceName, since);
        }
        if (QDateTime::currentMSecsSinceEpoch() - since.toLongLong() < kPlacingMs)
            return false;
    }
    window->setProperty(sinceName, QVariant());
    return true;
}

class DesktopCheck : public QObject
{
public:
    explicit DesktopCheck(const QString &scriptFile) : QObject(qApp)
    {
        QFile file(scriptFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            fail(QStringLiteral("the check script %1 cannot be read").arg(scriptFile));
            return;
        }
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            mSteps.push_back(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
        connect(&mTimer, &QTimer::timeout, this, [this] { tick(); });
        mTimer.start(kTickMs);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A real click reaches its window first, before any widget's own handling can take it.
        if (event->type() == QEvent::MouseButtonRelease && event->spontaneous() && watched->isWindowType())
            ++mReleases;
        return false;
    }

private:
    using Poll = std::function<bool()>;

    void write(const QString &line)
    {
        QFile file(mReport);
        if (mReport.isEmpty() || !file.open(QIODevice::Append | QIODevice::Text)) {
            qWarning("desktop check: %s", qPrintable(line));
            return;
        }
        file.write(line.toUtf8() + '\n');
    }

    void problem(const QString &text) { write(QStringLiteral("FAIL %1").arg(text)); }

    [[noreturn]] void fail(const QString &text)
    {
        QStringList shown;
        for (QWidget *window : shownWindows())
            shown << describe(window);
        problem(QStringLiteral("%1 (shown: %2)").arg(text, shown.join(QStringLiteral(", "))));
        write(QStringLiteral("ABORTED"));
        ::_exit(3);
    }

    /// Runs \a poll on every tick until it returns true, at most for the wait's bound.
    void waitFor(const QString &what, Poll poll)
    {
        mPending.push_front({what, std::move(poll), QDeadlineTimer(kWaitMs)});
    }

    void tick()
    {
        if (mBusy)
            return;
        mBusy = true;
        if (!mPending.empty()) {
            // A poll may queue a further wait in front; it runs next.
            Pending current = std::move(mPending.front());
            mPending.pop_front();
            if (current.deadline.hasExpired())
                fail(QStringLiteral("waited in vain for %1").arg(current.what));
            if (!current.poll())
                mPending.push_front(std::move(current));
            else if (mSteps.empty() && mPending.empty())
                // The last wait may have sent input that ends the program (a key that answers the
                // last question): the outcome is written before that input is handled.
                finish();
        } else if (!mSteps.empty()) {
            const QStringList step = mSteps.front();
            mSteps.pop_front();
            run(step);
            // The last step may end the program (a close box): the outcome is written first.
            if (mSteps.empty() && mPending.empty())
                finish();
        } else if (!mDone) {
            finish();
        } else if (mLinger.hasExpired()) {
            // The program should have ended by now: say what keeps it.
            QStringList shown;
            for (QWidget *window : shownWindows())
                shown << describe(window);
            write(QStringLiteral("STILL SHOWN %1").arg(shown.join(QStringLiteral(", "))));
            mTimer.stop();
        }
        mBusy = false;
    }

    void finish()
    {
        mDone = true;
        write(QStringLiteral("DONE"));
        mLinger = QDeadlineTimer(20000);
    }

    void run(const QStringList &step)
    {
        const QString command = step.value(0);
        const QString window = step.value(1);
        if (command == QLatin1String("report")) {
            mReport = window;
            QFile::remove(mReport);
        } else if (command == QLatin1String("wait")) {
            waitFor(QStringLiteral("window %1").arg(window), [this, window] {
                QWidget *shown = shownWindow(window);
                if (!settled(shown))
                    return false;
                write(QStringLiteral("SHOWN %1").arg(describe(shown)));
                return true;
            });
        } else if (command == QLatin1String("gone")) {
            waitFor(QStringLiteral("window %1 to close").arg(window), [window] { return !shownWindow(window); });
        } else if (command == QLatin1String("check")) {
            for (QWidget *shown : shownWindows())
                for (const QString &text : windowProblems(*shown))
                    problem(text);
        } else if (command == QLatin1String("shot")) {
            shot(window, step.value(2));
        } else if (command == QLatin1String("press")) {
            press(step);
        } else if (command == QLatin1String("walk")) {
            walk(window, step.mid(2));
        } else if (command == QLatin1String("click")) {
            click(step);
        } else if (command == QLatin1String("key")) {
            QWidget *shown = findWindow(window);
            shown->activateWindow();
            waitFor(QStringLiteral("window %1 to be active").arg(window), [this, window, key = step.value(2)] {
                QWidget *target = shownWindow(window);
                if (!target || !target->isActiveWindow())
                    return false;
                input();
                if (!mInput.press(key))
                    fail(QStringLiteral("no key named %1").arg(key));
                return true;
            });
        } else if (command == QLatin1String("centred")) {
            // The frame the window manager drew, centred on the screen (a pixel off for rounding).
            // A window placed elsewhere gets the time a window manager's move takes, then fails.
            auto since = std::make_shared<QDeadlineTimer>(QDeadlineTimer::Forever);
            waitFor(QStringLiteral("window %1 to be centred on the screen").arg(window), [this, window, since] {
                QWidget *shown = shownWindow(window);
                if (!settled(shown))
                    return false;
                const QPoint off = offCentre(*shown);
                if (off.x() > 2 || off.y() > 2) {
                    if (since->isForever())
                        *since = QDeadlineTimer(kPlacingMs);
                    if (since->hasExpired())
                        fail(QStringLiteral("window %1: frame %2,%3 %4x%5 is %6 and %7 pixels off the screen's centre")
                                 .arg(window).arg(shown->frameGeometry().x()).arg(shown->frameGeometry().y())
                                 .arg(shown->frameGeometry().width()).arg(shown->frameGeometry().height())
                                 .arg(off.x()).arg(off.y()));
                    return false;
                }
                write(QStringLiteral("CENTRED %1").arg(describe(shown)));
                return true;
            });
        } else if (command == QLatin1String("paste")) {
            // paste WINDOW CONTROL TEXT: TEXT onto the display's clipboard, then Control+A and
            // Control+V typed into the control.
            QWidget *control = findControl(window, step.value(2));
            QGuiApplication::clipboard()->setText(scriptText(step.value(3)));
            findWindow(window)->activateWindow();
            control->setFocus(Qt::OtherFocusReason);
            waitFor(QStringLiteral("control %1 in %2 to take the keyboard").arg(step.value(2), window),
                    [this, window, control = QPointer<QWidget>(control)] {
                        QWidget *focus = QApplication::focusWidget();
                        if (!control || !focus || (focus != control && !control->isAncestorOf(focus)))
                            return false;
                        if (!shownWindow(window) || !shownWindow(window)->isActiveWindow())
                            return false;
                        input();
                        // Replacing whatever the box holds, as a user selecting all first does.
                        if (!mInput.chord(QStringLiteral("Control_L"), QStringLiteral("a"))
                            || !mInput.chord(QStringLiteral("Control_L"), QStringLiteral("v")))
                            fail(QStringLiteral("no key for Control+V"));
                        return true;
                    });
        } else if (command == QLatin1String("says")) {
            // says WINDOW TEXT: the message box shown says TEXT.
            const auto *box = qobject_cast<const QMessageBox *>(findWindow(window));
            const QString expected = scriptText(step.value(2));
            if (!box || box->text() != expected)
                problem(QStringLiteral("window %1 says \"%2\", not \"%3\"").arg(window, box ? box->text() : QString(), expected));
        } else if (command == QLatin1String("closebox")) {
            QWidget *shown = findWindow(window);
            const QRect frame = shown->frameGeometry();
            const int title = shown->geometry().top() - frame.top();
            if (title <= 0)
                fail(QStringLiteral("window %1 has no title bar").arg(window));
            input();
            // The close box is the last button at the right end of the title bar.
            mInput.click(QPoint(frame.right() - title / 2, frame.top() + title / 2));
        } else {
            fail(QStringLiteral("unknown step \"%1\"").arg(step.join(QLatin1Char(' '))));
        }
    }

    /// click WINDOW CONTROL [X Y [right]]: the middle of the control, or the point at the fractions
    /// X and Y of its width and height; the left button unless "right" is named.
    void click(const QStringList &step)
    {
        QWidget *control = findControl(step.value(1), step.value(2));
        QPoint at = control->rect().center();
        if (step.size() > 3) {
            bool xOk = false;
            bool yOk = false;
            const double x = step.value(3).toDouble(&xOk);
            const double y = step.value(4).toDouble(&yOk);
            if (!xOk || !yOk || x < 0 || x > 1 || y < 0 || y > 1 || step.size() > 6
                || (step.size() == 6 && step[5] != QLatin1String("right")))
                fail(QStringLiteral("unknown step \"%1\"").arg(step.join(QLatin1Char(' '))));
            at = QPoint(int(x * (control->width() - 1)), int(y * (control->height() - 1)));
        }
        input();
        const int seen = mReleases;
        mInput.click(control->mapToGlobal(at), step.value(5) == QLatin1String("right") ? 3 : 1);
        // The next step's input waits until this click has arrived: on a busy machine both could
        // otherwise arrive together, the second inside a loop the first one ends (a drawing).
        waitFor(QStringLiteral("the click on %1 in %2 to arrive").arg(step.value(2), step.value(1)),
                [this, seen] { return mReleases > seen; });
    }

    void input()
    {
        QString error;
        if (!mInput.open(error))
            fail(QStringLiteral("no real input: %1").arg(error));
    }

    QWidget *findWindow(const QString &name)
    {
        QWidget *window = shownWindow(name);
        if (!window)
            fail(QStringLiteral("window %1 is not shown").arg(name));
        return window;
    }

    QWidget *findControl(const QString &windowName, const QString &name)
    {
        QWidget *window = findWindow(windowName);
        auto *control = window->findChild<QWidget *>(name);
        if (!control) {
            // A toolbar button answers to the name of its action.
            for (QToolButton *button : window->findChildren<QToolButton *>())
                if (button->defaultAction() && button->defaultAction()->objectName() == name)
                    control = button;
        }
        if (!control) {
            // A button without a name of its own (a message box's answers) answers to its caption.
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
                if (button->isVisible() && QString(button->text()).remove(QLatin1Char('&')) == name)
                    control = button;
        }
        if (!control || !control->isVisible())
            fail(QStringLiteral("window %1 shows no control %2").arg(windowName, name));
        return control;
    }

    void shot(const QString &windowName, const QString &file)
    {
        QWidget *window = findWindow(windowName);
        const QRect frame = window->frameGeometry();
        const QPixmap picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (!picture.save(file, "PNG"))
            problem(QStringLiteral("the picture of %1 cannot be written to %2").arg(windowName, file));
    }

    /// The buttons a user can press in \a window: push buttons and the toolbar's buttons.
    static QList<QPointer<QAbstractButton>> pressable(QWidget *window, const QStringList &except)
    {
        QList<QPointer<QAbstractButton>> result;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            const bool toolbarButton = qobject_cast<QToolButton *>(button) && qobject_cast<QToolBar *>(button->parentWidget());
            if (!toolbarButton && !qobject_cast<QPushButton *>(button))
                continue;
            QString name = button->objectName();
            if (toolbarButton && button->actions().isEmpty() == false)
                name = button->actions().first()->objectName();
            if (toolbarButton) {
                if (auto *tool = qobject_cast<QToolButton *>(button); tool && tool->defaultAction())
                    name = tool->defaultAction()->objectName().isEmpty() ? tool->defaultAction()->text()
                                                                         : tool->defaultAction()->objectName();
            }
            if (except.contains(name) || except.contains(button->text()))
                continue;
            result << button;
        }
        return result;
    }

    void walk(const QString &windowName, const QStringList &except)
    {
        QWidget *window = findWindow(windowName);
        const auto buttons = pressable(window, except);
        // Steps run first to last, so the presses are queued in reverse at the front.
        std::deque<QStringList> presses;
        for (const QPointer<QAbstractButton> &button : buttons) {
            if (!button || !button->isVisibleTo(window))
                continue;
            const int index = mButtons.size();
            mButtons << button;
            presses.push_back({QStringLiteral("press"), windowName, QString::number(index)});
        }
        mSteps.insert(mSteps.begin(), presses.begin(), presses.end());
    }

    void press(const QStringList &step)
    {
        QPointer<QAbstractButton> button = mButtons.value(step.value(2).toInt());
        if (!button || !button->isEnabled() || !button->isVisible())
            return;
        const QString label = QStringLiteral("%1 button %2 \"%3\"")
                                  .arg(step.value(1), button->objectName(), button->text());
        QList<QWidget *> before = shownWindows();
        auto done = std::make_shared<bool>(false);
        auto returned = std::make_shared<bool>(false);
        QTimer::singleShot(0, button, [button, returned] {
            if (button)
                button->click();
            *returned = true;
        });
        // Posted after the press: it runs once the press has returned or has shown a modal window,
        // or while the press waits in a loop of its own (a flashing shape); only the first two
        // mean the press is ready to be looked at.
        QTimer::singleShot(0, this, [done] { *done = true; });
        waitFor(label, [this, done, returned, before, label] {
            if (!*done || (!*returned && !QApplication::activeModalWidget()))
                return false;
            QList<QPointer<QWidget>> opened;
            for (QWidget *window : shownWindows())
                if (!before.contains(window))
                    opened << window;
            for (const QPointer<QWidget> &window : opened)
                if (window && !settled(window))
                    return false;
            for (const QPointer<QWidget> &window : opened) {
                write(QStringLiteral("OPENED %1 by %2").arg(describe(window), label));
                for (const QString &text : windowProblems(*window))
                    problem(QStringLiteral("%1 (opened by %2)").arg(text, label));
            }
            // Close what opened, the last first, and wait until it is gone.
            auto asked = std::make_shared<QList<QWidget *>>();
            waitFor(QStringLiteral("the windows opened by %1 to close").arg(label), [opened, asked] {
                for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
                    QPointer<QWidget> window = *it;
                    if (!window || !window->isVisible())
                        continue;
                    if (asked->contains(window.data()))
                        return false;
                    asked->append(window.data());
                    QTimer::singleShot(0, window, [window] {
                        if (!window || !window->isVisible())
                            return;
                        if (auto *box = qobject_cast<QMessageBox *>(window.data())) {
                            QAbstractButton *answer = box->escapeButton();
                            for (QMessageBox::StandardButton b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
                                if (!answer)
                                    answer = box->button(b);
                            if (answer)
                                answer->click();
                            else
                                box->reject();
                        } else if (auto *dialog = qobject_cast<QDialog *>(window.data())) {
                            dialog->reject();
                        } else {
                            window->close();
                        }
                    });
                    return false;
                }
                return true;
            });
            return true;
        });
    }

private:
    struct Pending
    {
        QString what;
        Poll poll;
        QDeadlineTimer deadline;
    };

    QTimer mTimer;
    std::deque<QStringList> mSteps;
    std::deque<Pending> mPending;
    QList<QPointer<QAbstractButton>> mButtons;
    QString mReport;
    XInput mInput;
    bool mBusy = false;
    bool mDone = false;
    QDeadlineTimer mLinger;
    /// Mouse button releases the windows of the program have received from the display.
    int mReleases = 0;
};

} // namespace

} // namespace korvis::ui

/**
 * Starts the check: the program runs the script alongside its own start-up, on a real display,
 * with real input events. The script is a list of steps, one a line (`#` starts a comment):
 *
 *   report FILE              where the outcome goes: a line per window shown or opened and per
 *                            problem, "DONE" at the end
 *   wait WINDOW              until the window is shown and framed
 *   gone WINDOW              until the window is no longer shown
 *   check                    every shown window: frame on the screen, controls inside, captions
 *                            whole, no masked box showing its prompts while not being edited
 *   shot WINDOW FILE         a picture of the window with its frame (PNG)
 *   walk WINDOW [NAME...]    presses each enabled button and toolbar button of the window except
 *                            the named ones, checks the windows that open and closes them again
 *   click WINDOW CONTROL [X Y [right]]
 *                            a real mouse click at the middle of the control, or at the fractions X
 *                            and Y (0 to 1) of its width and height; "right" clicks the right button.
 *                            A button without a name answers to its caption ("Yes" in a message box).
 *                            The next step waits until the click has reached the program
 *   key WINDOW KEY           a real key press (an X key name such as Escape, Down, Return) in the window
 *   closebox WINDOW          a real click on the close box of the window's frame
 *
 * Every wait is bounded; a wait that runs out reports what is shown and ends the program.
 */
extern "C" Q_DECL_EXPORT void korvisStartDesktopCheck(const QString &script,
                                                     korvis::ui::WindowProblemsFunction windowProblems)
{
    korvis::ui::gWindowProblems = windowProblems;
    new korvis::ui::DesktopCheck(script);
}

static_assert(std::is_same_v<decltype(&korvisStartDesktopCheck), korvis::ui::DesktopCheckEntry>);
