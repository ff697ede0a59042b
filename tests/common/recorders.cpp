/*
 * Implements the recording services. Each one appends what the program asked of it to its own list
 * and answers from a queue the test filled beforehand. The message boxes and the print dialog also
 * record the screen's mouse pointer at the moment of showing. The modal host runs the queued
 * scripts against the forms as they are shown, nesting when a script shows another form, and
 * closes each form that is left open. The printer builds an open document page by page and moves
 * it to the finished list at endDocument; a queued failure is thrown at the start, at a counted
 * drawing or at the end.
 */
#include "tests/common/recorders.h"

#include "platform/ui/form.h"
#include "platform/ui/forms.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"

#include <QPointer>

#include <cmath>

namespace korvis::ui {

MsgBoxResult RecordingMessageBoxes::show(const MessageRequest &request)
{
    // The default answer is the first button of the set; a scripted answer replaces it below.
    RecordedMessage message{request.text, request.buttons, request.icon, request.title, screen().MousePointer(),
                            firstButton(request.buttons), false};
    if (!mScript.empty()) {
        message.answer = mScript.front();
        message.scripted = true;
        mScript.pop_front();
    }
    // The message is recorded before either throw, so a test that catches ScriptError still finds
    // it in messages().
    mMessages.push_back(message);
    if (!message.scripted && mRequireScript)
        throw ScriptError("Message without a scripted answer: " + request.text.toStdString());
    // Applies to scripted and default answers alike; an answer the buttons cannot give throws.
    if (!isAnswerOf(message.answer, request.buttons))
        throw ScriptError("Scripted answer is not a button of the message: " + request.text.toStdString());
    return message.answer;
}

QStringList RecordingMessageBoxes::texts() const
{
    QStringList result;
    for (const auto &message : mMessages)
        result << message.text;
    return result;
}

void RecordingScreen::setMousePointer(int pointer)
{
    mPointer = pointer;
    // Appended on every call, even when the value does not change.
    mChanges.push_back(pointer);
}

void RecordingScreen::setSize(double widthTwips, double heightTwips)
{
    mWidth = widthTwips;
    mHeight = heightTwips;
}

bool RecordingLauncher::start(const QString &commandLine, WindowStyle style)
{
    mLaunches.push_back(RecordedLaunch{commandLine, style});
    return mResult;
}

void RecordingProgramEnd::end(int exitCode)
{
    // Only the first call keeps its exit code: end(1) then end(2) leaves exitCode 1 and calls 2.
    ++mCalls;
    if (mEnded)
        return;
    mEnded = true;
    mExitCode = exitCode;
}

bool RecordingPrintDialog::show(int flags)
{
    // Confirmed unless a queued false says otherwise.
    RecordedPrintDialog showing{flags, screen().MousePointer(), true};
    if (!mScript.empty()) {
        showing.confirmed = mScript.front();
        mScript.pop_front();
    }
    mShowings.push_back(showing);
    return showing.confirmed;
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

    // Restores the depth even when a script throws, so depth() counts only showings still in
    // progress.
    struct DepthGuard
    {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(mDepth);

    // Scripts are taken in the order windows are shown, so a window opened by a script's action
    // takes the next entry.
    if (!mScripts.empty()) {
        Entry entry = std::move(mScripts.front());
        mScripts.pop_front();
        // An entry queued by the typed expect has an empty name and matches any window.
        if (!entry.name.isEmpty() && entry.name != name)
            throw ScriptError("Modal window " + name.toStdString() + " shown where the script expected "
                                   + entry.name.toStdString());
        entry.script(form);
    }

    // QPointer guards against a form the script deleted. A loaded, visible form is unloaded as if
    // from the title bar; if the form refuses to unload, ScriptError is thrown.
    if (window && window->isLoaded() && window->isVisible()) {
        if (!Forms::unload(window, UnloadMode::FormControlMenu))
            throw ScriptError("Modal window " + name.toStdString() + " refused to close");
    } else if (window && window->isVisible()) {
        window->hide();
    }
    // Reset so that a later plain show of the same form is not modal.
    if (window)
        window->setWindowModality(Qt::NonModal);
}

QStringList PrintedPage::texts() const
{
    QStringList result;
    for (const auto &line : lines)
        result << line.text;
    return result;
}

RecordingPrinter::RecordingPrinter()
    : Printer(PrinterFont{QStringLiteral("Arial"), 10.0})
    , mFonts{QStringLiteral("Arial"), QStringLiteral("Courier New"), QStringLiteral("Times New Roman")}
    , mArea(8.0 * TwipsPerInch, 10.5 * TwipsPerInch)
{
}

double RecordingPrinter::lineHeightTwips(const PrinterFont &font) const
{
    // Twenty twips per point with 1.2 line spacing: a 10-point font gives round(240) = 240 twips.
    return std::round(font.size * 20.0 * 1.2);
}

void RecordingPrinter::failNext(PrinterFailure where, const QString &reason, int drawing)
{
    mFailures.push_back(Failure{where, reason, drawing});
}

void RecordingPrinter::beginDocument()
{
    // The count restarts with each document, so a MidPage failure counts from that document's
    // first drawing.
    mDrawings = 0;
    if (!mFailures.empty() && mFailures.front().where == PrinterFailure::AtStart) {
        const QString reason = mFailures.front().reason;
        mFailures.erase(mFailures.begin());
        throw PrintError(reason);
    }
    mOpen = PrintedDocument();
    // The first page exists from the start; beginPage only adds the pages after it.
    mOpen.pages.emplace_back();
}

void RecordingPrinter::drawing()
{
    ++mDrawings;
    // Only the front failure is checked, so queued failures apply in order. With drawing 2, the
    // first line passes and the second throws before it is recorded.
    if (!mFailures.empty() && mFailures.front().where == PrinterFailure::MidPage
        && mFailures.front().drawing == mDrawings) {
        const QString reason = mFailures.front().reason;
        mFailures.erase(mFailures.begin());
        throw PrintError(reason);
    }
}

void RecordingPrinter::beginPage()
{
    mOpen.pages.emplace_back();
}

void RecordingPrinter::drawText(const QPointF &topLeftTwips, const QString &text, const PrinterFont &font)
{
    drawing();
    mOpen.pages.back().lines.push_back(PrintedLine{text, topLeftTwips, font});
}

void RecordingPrinter::drawPicture(const QRectF &rectTwips, const QImage &picture, const QString &source)
{
    drawing();
    mOpen.pages.back().pictures.push_back(PrintedPicture{rectTwips, picture, source});
}

void RecordingPrinter::endDocument()
{
    // A refused end drops the open document and counts it as aborted, as abortDocument does.
    if (!mFailures.empty() && mFailures.front().where == PrinterFailure::AtEnd) {
        const QString reason = mFailures.front().reason;
        mFailures.erase(mFailures.begin());
        mOpen = PrintedDocument();
        ++mAborted;
        throw PrintError(reason);
    }
    mDocuments.push_back(std::move(mOpen));
    mOpen = PrintedDocument();
}

void RecordingPrinter::abortDocument()
{
    mOpen = PrintedDocument();
    ++mAborted;
}

} // namespace korvis::ui
