#pragma once

#include <QWidget>

namespace korvis::ui {

/// Why a window is being unloaded, as handed to Form_QueryUnload.
namespace UnloadMode {
/// The user closed the window (title bar or system menu).
inline constexpr int FormControlMenu = 0;
/// Code unloaded it.
inline constexpr int FormCode = 1;
} // namespace UnloadMode

/**
 * Base class of every window of the programs.
 *
 * A window is loaded through Forms (Forms::get<T>() for the default instance): loading creates it
 * hidden and runs Form_Load() once. Unloading (Unload(), Forms::unload<T>() or the user closing it)
 * runs Form_QueryUnload() and Form_Unload(), either of which may cancel by setting Cancel; then the
 * window is hidden, leaves the list of loaded windows and is deleted once control is back in the
 * event loop (or at Forms::deleteUnloaded()), so a handler may unload its own window and go on.
 *
 * Positions and sizes are in twips; for the window itself they describe its client area.
 */
class Form : public QWidget
{
    Q_OBJECT

public:
    /// \a name is the window's name (its object name), e.g. "frmSplash".
    explicit Form(const QString &name, QWidget *parent = nullptr);
    ~Form() override;

    QString Name() const { return objectName(); }

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString &caption) { setWindowTitle(caption); }

    /// Free text that callers attach to the window.
    QString Tag() const { return mTag; }
    void setTag(const QString &tag) { mTag = tag; }

    /// Client-area position and size in twips.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void setLeft(double left);
    void setTop(double top);
    void setWidth(double width);
    void setHeight(double height);
    void Move(double left, double top);
    void Move(double left, double top, double width, double height);
    /// The smallest client area the user can size the window to, in twips.
    void setMinimumTwipsSize(double width, double height);

    /// Shows the window without waiting.
    void Show();
    /// Shows the window modally through the modal host and returns when it is hidden or unloaded.
    /// Throws ProgramEnded when the program ended meanwhile (or had ended before).
    void showModal();
    /// Unloads this window (by code). False when a handler cancelled.
    bool Unload();

    /// True from its load until its unload.
    bool isLoaded() const { return mLoaded; }

    /// Moves the window just enough that its frame, title bar included, lies inside the available
    /// area of its screen (a window larger than the area keeps its top left corner inside).
    void keepFrameOnScreen();
    /// Centres the window, frame included, on the screen: left first, then top, in twips. A window
    /// not yet framed by the window manager is centred once more when its frame is known, so the
    /// manager's own placement cannot win and the frame's true size counts.
    void centreOnScreen();

signals:
    /// The window was hidden or unloaded: a modal showing of it is over.
    void modalEnded();

protected:
    /// Runs once when the window is loaded, before it is shown.
    virtual void Form_Load() {}
    /// Runs first when the window is about to unload; set \a Cancel to non-zero to keep it.
    virtual void Form_QueryUnload(int &Cancel, int unloadMode);
    /// Runs when the window unloads; set \a Cancel to non-zero to keep it.
    virtual void Form_Unload(int &Cancel);
    /// Runs whenever the window's size changes.
    virtual void Form_Resize() {}

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Forms;

    QString mTag;
    bool mLoaded = false;
    bool mUnloading = false;
    /// The window manager has not framed the window since it was last shown.
    bool mAwaitingFrame = false;
    /// Centre the window again once the window manager has framed it.
    bool mCentreWhenFramed = false;
};

} // namespace korvis::ui
