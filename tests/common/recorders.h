#pragma once

// The recording implementations of the window runtime's services, for tests: each keeps what the
// program asked of it and answers from a script, so whole flows run headless.

#include "platform/ui/errorboundary.h"
#include "platform/ui/launcher.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/modalhost.h"
#include "platform/ui/printdialog.h"
#include "platform/ui/printer.h"
#include "platform/ui/programend.h"
#include "platform/ui/screen.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace korvis::ui {

/// A message as the recorder kept it.
struct RecordedMessage
{
    QString text;
    MsgBoxButtons buttons = MsgBoxButtons::OKOnly;
    MsgBoxIcon icon = MsgBoxIcon::None;
    QString title;
    /// The screen's mouse pointer when the message was shown.
    int pointer = 0;
    MsgBoxResult answer = MsgBoxResult::OK;
    /// True when the answer came from the script, false when it was the default.
    bool scripted = false;
};

/**
 * Message boxes for tests: keeps every message (text unchanged, buttons, icon, title and the
 * screen pointer at that moment) and answers from a queue of scripted answers; with the queue
 * empty it answers with the first button (OK or Yes), unless scripted answers are required.
 */
class RecordingMessageBoxes : public MessageBoxes
{
public:
    MsgBoxResult show(const MessageRequest &request) override;

    /// Queues the answer to the next message that is shown.
    void answerNext(MsgBoxResult answer) { mScript.push_back(answer); }
    /// With \a required, a message without a scripted answer is a test error: it is recorded and
    /// then ScriptError is thrown.
    void setRequireScriptedAnswers(bool required) { mRequireScript = required; }
    /// Scripted answers not used yet.
    int pendingAnswers() const { return int(mScript.size()); }

    const std::vector<RecordedMessage> &messages() const { return mMessages; }
    /// The texts of all messages, in order.
    QStringList texts() const;
    void clear() { mMessages.clear(); }

private:
    std::deque<MsgBoxResult> mScript;
    std::vector<RecordedMessage> mMessages;
    bool mRequireScript = false;
};

/// A screen for tests: keeps every pointer change in order; its size is settable (default
/// 1024 x 768 pixels).
class RecordingScreen : public Screen
{
public:
    int MousePointer() const override { return mPointer; }
    void setMousePointer(int pointer) override;
    double Width() const override { return mWidth; }
    double Height() const override { return mHeight; }

    void setSize(double widthTwips, double heightTwips);
    /// Every value set, in order, also when it did not change.
    const std::vector<int> &changes() const { return mChanges; }

private:
    int mPointer = Pointer::Default;
    double mWidth = 1024 * 15;
    double mHeight = 768 * 15;
    std::vector<int> mChanges;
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

/// One showing of the print dialog as the recorder kept it.
struct RecordedPrintDialog
{
    int flags = 0;
    /// The screen's mouse pointer when the dialog was shown.
    int pointer = 0;
    bool confirmed = true;
};

/// A print dialog for tests: records every showing and answers from a queue (true confirms,
/// false cancels); with the queue empty it confirms.
class RecordingPrintDialog : public PrintDialog
{
public:
    bool show(int flags) override;

    void answerNext(bool confirm) { mScript.push_back(confirm); }
    int pendingAnswers() const { return int(mScript.size()); }
    const std::vector<RecordedPrintDialog> &showings() const { return mShowings; }

private:
    std::deque<bool> mScript;
    std::vector<RecordedPrintDialog> mShowings;
};

/// One line of text as the recorder kept it; an empty line has an empty text.
struct PrintedLine
{
    QString text;
    QPointF positionTwips;
    PrinterFont font;
};

/// One picture as the recorder kept it.
struct PrintedPicture
{
    QRectF rectTwips;
    QImage image;
    /// Empty for PaintPicture; "form:" and the window's object name for PrintForm.
    QString source;
};

/// One page of a recorded document, in the order things were printed on it.
struct PrintedPage
{
    std::vector<PrintedLine> lines;
    std::vector<PrintedPicture> pictures;

    /// The texts of the lines, empty lines included.
    QStringList texts() const;
};

/// A recorded document: the pages between the first output and EndDoc().
struct PrintedDocument
{
    std::vector<PrintedPage> pages;
};

/// Where a RecordingPrinter made to fail fails.
enum class PrinterFailure {
    /// The document is refused as it starts.
    AtStart,
    /// A drawing on the page (a line or a picture) fails; see RecordingPrinter::failNext.
    MidPage,
    /// The finished document is refused at EndDoc().
    AtEnd,
};

/**
 * A printer that keeps everything printed, document by document and page by page, for tests.
 *
 * Its page is a letter sheet less quarter-inch margins (8 x 10.5 inches) and a line is 1.2 times
 * the font size high, so pagination is the same on every machine. The font list is settable.
 */
class RecordingPrinter : public Printer
{
public:
    RecordingPrinter();

    /// Makes the next document fail with PrintError(\a reason) at \a where; MidPage fails at the
    /// document's \a drawing-th drawing (1 is the first line or picture). One failure only.
    void failNext(PrinterFailure where, const QString &reason, int drawing = 2);
    /// Documents dropped by AbortDoc() after they had started.
    int abortedDocuments() const { return mAborted; }

    /// The fonts the printer offers, in its order. Default: "Arial", "Courier New", "Times New Roman".
    void setAvailableFonts(const QStringList &fonts) { mFonts = fonts; }
    void setPrintableArea(const QSizeF &twips) { mArea = twips; }

    /// Documents ended by EndDoc(), oldest first.
    const std::vector<PrintedDocument> &documents() const { return mDocuments; }
    /// The document being printed (not ended yet); empty when none.
    const PrintedDocument &openDocument() const { return mOpen; }

protected:
    QStringList availableFonts() const override { return mFonts; }
    QSizeF printableAreaTwips() const override { return mArea; }
    double lineHeightTwips(const PrinterFont &font) const override;
    void beginDocument() override;
    void beginPage() override;
    void drawText(const QPointF &topLeftTwips, const QString &text, const PrinterFont &font) override;
    void drawPicture(const QRectF &rectTwips, const QImage &picture, const QString &source) override;
    void endDocument() override;
    void abortDocument() override;

private:
    void drawing();

    struct Failure
    {
        PrinterFailure where;
        QString reason;
        int drawing;
    };
    std::vector<Failure> mFailures;
    int mDrawings = 0;
    int mAborted = 0;
    QStringList mFonts;
    QSizeF mArea;
    PrintedDocument mOpen;
    std::vector<PrintedDocument> mDocuments;
};

/// A program start as the recorder kept it.
struct RecordedLaunch
{
    QString commandLine;
    WindowStyle style = WindowStyle::NormalFocus;
};

/// A launcher for tests: records every command line and starts nothing.
class RecordingLauncher : public ProgramLauncher
{
public:
    bool start(const QString &commandLine, WindowStyle style) override;

    /// What start() reports (default: started).
    void setResult(bool started) { mResult = started; }
    const std::vector<RecordedLaunch> &launches() const { return mLaunches; }

private:
    bool mResult = true;
    std::vector<RecordedLaunch> mLaunches;
};

/// End for tests: records the end and leaves the windows loaded, so a test can inspect them.
class RecordingProgramEnd : public ProgramEnd
{
public:
    void end(int exitCode) override;
    bool hasEnded() const override { return mEnded; }
    int exitCode() const override { return mExitCode; }
    /// How often end() was called (also after the first).
    int calls() const { return mCalls; }

private:
    bool mEnded = false;
    int mExitCode = 0;
    int mCalls = 0;
};

} // namespace korvis::ui
