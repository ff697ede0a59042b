#pragma once

#include "platform/ui/form.h"

#include <QPlainTextEdit>

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace korvis::viewer {

/// A multi-line criteria box whose text is kept with CR LF line ends, as the query and the saved
/// criteria hold it; the widget shows plain line breaks.
class CriteriaTextBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CriteriaTextBox(QWidget *parent = nullptr);

    /// The box's text with CR LF line ends.
    QString Text() const;
    /// Puts in a text with CR LF (or lone CR or LF) line ends.
    void setText(const QString &text);
};

/**
 * The query builder: the user picks a field of the search target (the catalogue or a map layer),
 * an operator and a value, and adds each criterion with And or Or to two boxes that lie on top of
 * each other: the hidden `txtCriteria[0]` in the form the query run uses, the visible
 * `txtCriteria[1]` as the user reads it. It also lists the values a field takes.
 *
 * The window opens on whatever the main window's `Combo2` shows, restores the criteria of the last
 * run from `SavedCriteria` and never writes them itself.
 */
class frmQuery : public ui::Form
{
    Q_OBJECT

public:
    frmQuery();

    // ---- controls ------------------------------------------------------------------------------
    QGroupBox *frmSrchType = nullptr;
    QRadioButton *opNEW = nullptr;
    QRadioButton *opFROM = nullptr;
    QRadioButton *opADD = nullptr;
    std::array<QLabel *, 3> lblLabels{};
    QComboBox *cboField = nullptr;
    QComboBox *cboOperator = nullptr;
    QComboBox *cboValue = nullptr;
    QPushButton *cmdAnd = nullptr;
    QPushButton *cmdOr = nullptr;
    QPushButton *cmdGetValues = nullptr;
    QLabel *lblCriteria = nullptr;
    /// [0] the criteria as the query run uses them (hidden), [1] as the user reads them.
    std::array<CriteriaTextBox *, 2> txtCriteria{};
    QPushButton *cmdRunQuery = nullptr;
    QPushButton *CMDClearLine = nullptr;
    QPushButton *cmdClear = nullptr;
    QStatusBar *stsStatusBar = nullptr;

    /// Panel 1 of the status bar: the status text.
    QLabel *statusPanel() const { return mStatusPanel; }

    // ---- state ---------------------------------------------------------------------------------
    /// The name under which the chosen field is queried: a catalogue column code or a layer
    /// field's name.
    QString CurrentField;

    /// What "Run" does with the window's criteria and mode: the query run, put in by the first
    /// builder made while none is set (tests may put in their own).
    static inline std::function<void(frmQuery &)> runQueryHandler;

    // ---- handlers and procedures ---------------------------------------------------------------
    /// The field chosen: sets `CurrentField` and empties the value list.
    void cboField_Click();
    void cmdAnd_Click();
    void cmdOr_Click();
    void cmdClear_Click();
    void CMDClearLine_Click();
    /// Lists the values the chosen field takes in `cboValue` and puts the first in its text.
    void cmdGetValues_Click();
    void cmdRunQuery_Click();
    /// Shows a status text in panel 1; an empty text restores the default pointer and shows "Ready".
    void MsgBar(const QString &rsMsg, bool rPauseFlag);

    /// Chooses an entry of `cboField` as the user would: `cboField_Click` runs once, at once.
    void setcboFieldListIndex(int index);
    /// Adds a value to `cboValue`, keeping the list sorted by text (without regard to case).
    /// Returns the new entry's index.
    int addValueSorted(const QString &value);
    /// The engine type code of the chosen field of a layer (0 when not queryable).
    int chosenFieldItemData() const;

    /// True when the search target of the main window is the catalogue.
    static bool catalogueTarget();

    /// The fixed outer size of the window in twips, and what its frame adds to the client area.
    static constexpr double kFixedOuterWidth = 7575;
    static constexpr double kFixedOuterHeight = 5430;
    static constexpr double kFrameWidth = 120;
    static constexpr double kFrameHeight = 405;

protected:
    void Form_Load() override;
    void Form_Resize() override;

private:
    void buildControls();
    void AddCriterion(const QString &connector);
    void AddSpatialCriterion(const QString &connector);
    void appendLines(const QString &connector, const QString &sqlLine, const QString &readableLine);

    QLabel *mStatusPanel = nullptr;
    bool mResizing = false;
};

} // namespace korvis::viewer
