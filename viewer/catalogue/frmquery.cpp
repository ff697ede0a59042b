/*
 * Builds criteria for a query one line at a time and keeps them in two parallel boxes.
 * txtCriteria[0] is hidden and holds the SQL or map-expression text; txtCriteria[1] is visible and
 * holds the readable form. Form_Load fills the field list from the fixed catalogue field table, or
 * from the fields of the layer chosen in frmSpatial's Combo2. It also restores the criteria saved
 * from the last run and drops the selection when the target has changed. cboField_Click sets
 * CurrentField, which AddCriterion uses to choose the column type, the quoting and the line
 * builder. Run hands the whole window to runQueryHandler, and CriteriaTextBox converts between the
 * window's CR LF line ends and the editor's.
 */
#include "viewer/catalogue/frmquery.h"

#include "viewer/catalogue/criteria.h"
#include "viewer/catalogue/queryrun.h"
#include "shared/designfont.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/sqlquote.h"
#include "platform/engine/tabledef.h"
#include "platform/map/expression.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextDocument>

namespace korvis::viewer {

namespace {

using ui::placed;

// The design's client area in twips; it is both the minimum size and the size of the first resize.
constexpr double kDesignClientWidth = 7395;
constexpr double kDesignClientHeight = 3945;

} // namespace

// ---- CriteriaTextBox ---------------------------------------------------------------------------

CriteriaTextBox::CriteriaTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QString CriteriaTextBox::Text() const
{
    // The document's plain text turns a non-breaking space into a blank and a line separator into
    // a line end, changing a value inside quotes; only its own block breaks are line ends.
    QString text = document()->toRawText();
    // Each block break comes out of the raw text as U+2029. It becomes a line end first, then
    // every line end becomes CR LF, so blocks "a" and "b" give "a\r\nb".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void CriteriaTextBox::setText(const QString &text)
{
    QString shown = text;
    // CR LF must be replaced before a lone CR. In the other order "a\r\nb" would become "a\n\nb",
    // which is two line breaks and an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(shown);
}

// ---- frmQuery ----------------------------------------------------------------------------------

frmQuery::frmQuery() : Form(QStringLiteral("frmQuery"))
{
    setCaption(QStringLiteral("Query Builder"));
    setFont(shared::sansSerifFont(8.25));
    // Never smaller than the design, so no control is ever cut off.
    setMinimumTwipsSize(kDesignClientWidth, kDesignClientHeight);
    // The default is set only when nothing set a handler before, so a handler installed earlier is
    // kept.
    if (!runQueryHandler)
        runQueryHandler = runQuery;
    buildControls();
    resize(ui::twipsToPixels(kDesignClientWidth), ui::twipsToPixels(kDesignClientHeight));
}

void frmQuery::buildControls()
{
    frmSrchType = placed(new QGroupBox(QStringLiteral("Search Type"), this), QStringLiteral("frmSrchType"), 120, 0,
                         4935, 975);
    opNEW = placed(new QRadioButton(QStringLiteral("New Search"), frmSrchType), QStringLiteral("opNEW"), 360, 240,
                   1215, 495);
    opFROM = placed(new QRadioButton(QStringLiteral("Select From Previous Selection"), frmSrchType),
                    QStringLiteral("opFROM"), 1920, 120, 1335, 735);
    opADD = placed(new QRadioButton(QStringLiteral("Add To Previous Selection"), frmSrchType),
                   QStringLiteral("opADD"), 3600, 240, 1215, 615);

    // The three label lefts match the lefts of the field, operator and value combo boxes below
    // them.
    const std::array<double, 3> labelLefts{120, 3120, 4560};
    const std::array<double, 3> labelWidths{840, 720, 2460};
    for (std::size_t i = 0; i < lblLabels.size(); ++i) {
        lblLabels[i] = placed(new QLabel(this), QStringLiteral("lblLabels%1").arg(i), labelLefts[i], 960,
                              labelWidths[i], 195);
    }

    cboField = placed(new QComboBox(this), QStringLiteral("cboField"), 120, 1200, 2895, 315);
    cboOperator = placed(new QComboBox(this), QStringLiteral("cboOperator"), 3120, 1200, 1335, 315);
    cboValue = placed(new QComboBox(this), QStringLiteral("cboValue"), 4560, 1200, 2775, 315);
    cboValue->setEditable(true);
    // Values are inserted in order by addValueSorted; Enter in the typing field adds nothing.
    cboValue->setInsertPolicy(QComboBox::NoInsert);

    cmdAnd = placed(new QPushButton(this), QStringLiteral("cmdAnd"), 120, 1560, 2160, 315);
    cmdOr = placed(new QPushButton(this), QStringLiteral("cmdOr"), 2280, 1560, 2175, 315);
    cmdGetValues = placed(new QPushButton(this), QStringLiteral("cmdGetValues"), 4560, 1560, 2775, 315);

    lblCriteria = placed(new QLabel(QStringLiteral("Criteria"), this), QStringLiteral("lblCriteria"), 120, 1920, 975,
                         255);
    for (std::size_t i = 0; i < txtCriteria.size(); ++i) {
        txtCriteria[i] = placed(new CriteriaTextBox(this), QStringLiteral("txtCriteria%1").arg(i), 120, 2160, 7215,
                                1215);
    }
    // Both boxes share one place; the hidden box 0 carries the query text and box 1 the readable
    // lines.
    txtCriteria[0]->setVisible(false);

    cmdRunQuery = placed(new QPushButton(this), QStringLiteral("cmdRunQuery"), 120, 3480, 1200, 375);
    CMDClearLine = placed(new QPushButton(QStringLiteral("Clear &Last Line"), this), QStringLiteral("CMDClearLine"),
                          1440, 3480, 1200, 375);
    cmdClear = placed(new QPushButton(this), QStringLiteral("cmdClear"), 2760, 3480, 1200, 375);

    stsStatusBar = placed(new QStatusBar(this), QStringLiteral("stsStatusBar"), 4200, 3480, 3000, 375);
    stsStatusBar->setSizeGripEnabled(false);
    // MsgBar writes into this single panel, which is stretched to fill the status bar.
    mStatusPanel = new QLabel(stsStatusBar);
    mStatusPanel->setObjectName(QStringLiteral("Panel1"));
    mStatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stsStatusBar->addPermanentWidget(mStatusPanel, 1);

    setTabOrder(cboField, cboOperator);
    setTabOrder(cboOperator, cboValue);
    setTabOrder(cboValue, cmdAnd);
    setTabOrder(cmdAnd, cmdOr);
    setTabOrder(cmdOr, cmdGetValues);
    setTabOrder(cmdGetValues, cmdRunQuery);
    setTabOrder(cmdRunQuery, cmdClear);
    setTabOrder(cmdClear, opNEW);
    setTabOrder(opNEW, opFROM);
    setTabOrder(opFROM, opADD);
    setTabOrder(opADD, CMDClearLine);
    // The tab order ends at the visible criteria box; the hidden box 0 is left out.
    setTabOrder(CMDClearLine, txtCriteria[1]);

    // activated fires only on the user's choice, not on setCurrentIndex. That is why
    // setcboFieldListIndex calls cboField_Click itself.
    connect(cboField, &QComboBox::activated, this, ui::guarded([this] { cboField_Click(); }));
    connect(cmdAnd, &QPushButton::clicked, this, ui::guarded([this] { cmdAnd_Click(); }));
    connect(cmdOr, &QPushButton::clicked, this, ui::guarded([this] { cmdOr_Click(); }));
    connect(cmdGetValues, &QPushButton::clicked, this, ui::guarded([this] { cmdGetValues_Click(); }));
    connect(cmdRunQuery, &QPushButton::clicked, this, ui::guarded([this] { cmdRunQuery_Click(); }));
    connect(CMDClearLine, &QPushButton::clicked, this, ui::guarded([this] { CMDClearLine_Click(); }));
    connect(cmdClear, &QPushButton::clicked, this, ui::guarded([this] { cmdClear_Click(); }));
}

bool frmQuery::catalogueTarget()
{
    // The target counts as the catalogue only when frmSpatial's Combo2 shows exactly "Catalogue".
    return ui::Forms::get<frmSpatial>()->Combo2->currentText() == QLatin1String("Catalogue");
}

void frmQuery::Form_Load()
{
    MsgBar(QStringLiteral("Loading Form, please wait..."), true);

    setCaption(QStringLiteral("Query Builder"));
    cmdAnd->setText(QStringLiteral("&And into Criteria"));
    cmdOr->setText(QStringLiteral("&Or into Criteria"));
    cmdGetValues->setText(QStringLiteral("List &Possible Values"));
    cmdRunQuery->setText(QStringLiteral("&Run"));
    cmdClear->setText(QStringLiteral("C&lear"));
    lblLabels[0]->setText(QStringLiteral("Field Name:"));
    lblLabels[1]->setText(QStringLiteral("Operator:"));
    lblLabels[2]->setText(QStringLiteral("Value:"));

    // The criteria of the last run come back; what was added and not run is gone.
    txtCriteria[0]->setText(QString());
    // Both boxes are emptied first, so an empty saved text leaves its box empty.
    txtCriteria[1]->setText(QString());
    if (!SavedCriteria[0].isEmpty())
        txtCriteria[0]->setText(SavedCriteria[0]);
    if (!SavedCriteria[1].isEmpty())
        txtCriteria[1]->setText(SavedCriteria[1]);

    cboOperator->clear();
    cboOperator->addItems(criteriaOperators());
    cboOperator->setCurrentIndex(0);

    opADD->setEnabled(true);
    opFROM->setEnabled(true);
    opNEW->setEnabled(true);
    // All three choices are enabled and New Search is checked; Add and Select From are then
    // disabled below when there is nothing to act on.
    opNEW->setChecked(true);

    frmSpatial *spatial = ui::Forms::get<frmSpatial>();
    const QString target = spatial->Combo2->currentText();
    // SelectionTarget names the target the current selection came from. When it differs, both
    // selections and both selection tables go, the tables only if the catalogue database is open.
    if (target != SelectionTarget) {
        // The current selection belongs to another target: there is nothing to add to or narrow.
        CatalogueSelection.reset();
        ResultFeatures.reset();
        if (CatalogueDb) {
            CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
            CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
        }
    }
    if (!CatalogueSelection && !ResultFeatures) {
        opADD->setEnabled(false);
        opFROM->setEnabled(false);
    }

    cboField->clear();
    if (target == QLatin1String("Catalogue")) {
        for (std::size_t i = 0; i < kCatalogueFields.size(); ++i) {
            cboField->addItem(QString::fromLatin1(kCatalogueFields[i].listText));
            // List position i maps to FieldCodes[i], which is how cboField_Click turns a list
            // index into a field code.
            FieldCodes[i] = QString::fromLatin1(kCatalogueFields[i].code);
        }
        // This holds only while the list is empty; setcboFieldListIndex(0) below replaces it
        // otherwise.
        CurrentField = QStringLiteral("auth");
    } else {
        const int index = spatial->Combo2->currentIndex();
        // The layer is taken at the same index as the Combo2 entry. A layer without records adds
        // no fields.
        const map::FeatureSetPtr records = spatial->Map1->Layers().Item(index)->Records();
        for (int i = 0; records && i < records->FieldCount(); ++i) {
            const map::Field field = records->Fields(i);
            // The item data is the field's type code, read back by chosenFieldItemData for layer
            // queries.
            cboField->addItem(field.Name(), layerFieldTypeCode(field.Type()));
        }
    }
    if (cboField->count() > 0)
        setcboFieldListIndex(0);

    // The design's place; Form_Resize then fixes the size (a hidden window gets no resize
    // event until it is shown, so the fixed size is applied here too).
    Move(25, 0, 7224 - kFrameWidth, 5520 - kFrameHeight);
    Form_Resize();

    MsgBar(QString(), true);
    MsgBar(QStringLiteral("Ready"), true);
}

void frmQuery::Form_Resize()
{
    // mResizing stops the resize that setWidth and setHeight themselves cause from recursing; a
    // minimized window is left alone.
    if (mResizing || isMinimized())
        return;
    // The window keeps one size: the user cannot change it.
    mResizing = true;
    setWidth(kFixedOuterWidth - kFrameWidth);
    setHeight(kFixedOuterHeight - kFrameHeight);
    mResizing = false;
}

void frmQuery::setcboFieldListIndex(int index)
{
    cboField->setCurrentIndex(index);
    cboField_Click();
}

void frmQuery::cboField_Click()
{
    // CurrentField is cleared first, so an index outside FieldCodes, or -1 on an empty list,
    // leaves it empty. The values belonged to the old field.
    CurrentField.clear();
    cboValue->clear();
    cboValue->setEditText(QString());
    if (catalogueTarget()) {
        const int index = cboField->currentIndex();
        if (index >= 0 && index < int(FieldCodes.size()))
            CurrentField = FieldCodes[std::size_t(index)];
    } else {
        CurrentField = cboField->currentText();
    }
}

int frmQuery::chosenFieldItemData() const
{
    // Catalogue items carry no data, so this gives 0 for them.
    return cboField->currentData().toInt();
}

void frmQuery::cmdAnd_Click()
{
    AddCriterion(QStringLiteral("And "));
}

void frmQuery::cmdOr_Click()
{
    AddCriterion(QStringLiteral("Or "));
}

void frmQuery::cmdClear_Click()
{
    txtCriteria[0]->setText(QString());
    txtCriteria[1]->setText(QString());
}

void frmQuery::CMDClearLine_Click()
{
    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    // Both boxes lose their last line, keeping the query and readable lines in step; an empty box
    // is skipped.
    for (CriteriaTextBox *box : txtCriteria) {
        const QString text = box->Text();
        if (!text.isEmpty())
            box->setText(removeLastCriteriaLine(text));
    }
    ui::screen().setMousePointer(ui::Pointer::Default);
}

void frmQuery::cmdRunQuery_Click()
{
    // With no handler set, Run does nothing.
    if (runQueryHandler)
        runQueryHandler(*this);
}

void frmQuery::MsgBar(const QString &rsMsg, bool rPauseFlag)
{
    Q_UNUSED(rPauseFlag);
    if (!rsMsg.isEmpty()) {
        mStatusPanel->setText(rsMsg);
    } else {
        ui::screen().setMousePointer(ui::Pointer::Default);
        mStatusPanel->setText(QStringLiteral("Ready"));
    }
    // Visible at once, while a long operation runs.
    stsStatusBar->repaint();
}

void frmQuery::appendLines(const QString &connector, const QString &sqlLine, const QString &readableLine)
{
    // Both boxes get the same connector, so their lines stay parallel for CMDClearLine_Click.
    txtCriteria[0]->setText(appendCriteriaLine(txtCriteria[0]->Text(), connector, sqlLine));
    txtCriteria[1]->setText(appendCriteriaLine(txtCriteria[1]->Text(), connector, readableLine));
}

void frmQuery::AddCriterion(const QString &connector)
{
    if (cboField->currentText().isEmpty())
        return;
    // A spatial reference is matched through the reference table, not through a master column.
    if (CurrentField == QLatin1String(kSpatialReferenceCode)) {
        AddSpatialCriterion(connector);
        return;
    }

    const bool catalogue = catalogueTarget();
    int typeCode = 0;
    if (catalogue) {
        // A column missing from master gives type code 0, which criterionKind then judges.
        const auto column = CatalogueDb->TableDefs().Item(QStringLiteral("master"))->Fields().find(CurrentField);
        typeCode = column ? column->Type() : 0;
    } else {
        typeCode = chosenFieldItemData();
    }

    const CriterionKind kind = criterionKind(typeCode);
    if (kind == CriterionKind::Unsupported) {
        ui::msgBox(QStringLiteral("Cannot query a field of this type"));
        return;
    }

    QString value;
    if (kind == CriterionKind::Quoted) {
        // The cleaned value is written back so the value box shows exactly what goes into the
        // criterion.
        value = cleanCriterionValue(cboValue->currentText());
        cboValue->setEditText(value);
    } else {
        value = cboValue->currentText().trimmed();
        // A non-quoted kind needs a number; the trimmed text is checked and nothing is added if it
        // fails.
        if (!isCriterionNumber(value)) {
            ui::msgBox(QStringLiteral("The value must be a number for a field of this type"));
            return;
        }
    }

    // Catalogue criteria use SQL text quoting and layer criteria use map-expression quoting.
    const auto quote = [catalogue](const QString &text) {
        return catalogue ? engine::quoteSqlText(text) : map::quoteExpressionText(text);
    };
    const std::optional<CriterionLine> line =
        makeCriterionLine(kind, CurrentField, cboField->currentText(), cboOperator->currentText(), value, quote);
    // makeCriterionLine can return none, and then both boxes stay as they were.
    if (line)
        appendLines(connector, line->sql, line->readable);
}

void frmQuery::AddSpatialCriterion(const QString &connector)
{
    MsgBar(QString(), true);
    MsgBar(QStringLiteral("Generating Record List, please wait..."), true);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    const QString value = cleanCriterionValue(cboValue->currentText());
    cboValue->setEditText(value);
    const QString op = cboOperator->currentText();

    // The operator text goes in as chosen and only the value is quoted; DISTINCT leaves one row
    // per citation id.
    RefSet = CatalogueDb->OpenRecordset(QStringLiteral("SELECT DISTINCT citid FROM reference WHERE PlaceTypeCode ") + op +
                                            QLatin1Char(' ') + engine::quoteSqlText(value),
                                        engine::dbOpenSnapshot);
    // With no matching rows nothing is added and no message is shown.
    if (RefSet->RecordCount() >= 1) {
        QStringList ids;
        while (!RefSet->EOF_()) {
            const QString id = RefSet->Fields(QStringLiteral("citid")).Value().toString();
            if (!id.isEmpty())
                ids << id;
            RefSet->MoveNext();
        }
        // Rows without a citation id name no record; an empty list would be no valid criterion.
        if (!ids.isEmpty())
            appendLines(connector, spatialCriterionSql(ids),
                        cboField->currentText() + QLatin1Char(' ') + op + QLatin1Char(' ') + value);
    }

    // "Ready" and the default pointer come back whether or not a line was added.
    MsgBar(QStringLiteral("Ready"), true);
    ui::screen().setMousePointer(ui::Pointer::Default);
}

} // namespace korvis::viewer
