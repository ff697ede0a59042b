/*
 * The citation window of one diagram link. The constructor lays out, in twips, a list, a print
 * frame with four buttons, a read-only text box and a hidden logo. Form_Load fills the list from
 * the shared LinkCitations and keeps each row's recordno in its item. Choosing an item reads that
 * row again from FlowchartsDb, builds its text with citationText and shows it. updatePrintButtons
 * runs after loading, after each text change and on show, so each button follows what there is to
 * print. CMDprint_Click prints one of four layouts inside a print job.
 */
#include "viewer/diagrams/frmflowtext.h"

#include "viewer/catalogue/printframe.h"
#include "shared/designfont.h"
#include "viewer/start/general.h"
#include "viewer/start/textwrap.h"

#include "platform/engine/database.h"
#include "platform/engine/recordset.h"
#include "platform/ui/listclick.h"
#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "platform/ui/printer.h"
#include "platform/ui/printjob.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"
#include "platform/ui/twips.h"
#include "platform/common/lineend.h"
#include "shared/artwork.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace korvis::viewer {

namespace {

// Design client size in twips, applied by Move once all children exist.
constexpr double kClientWidth = 6495;
constexpr double kClientHeight = 7350;

// Invalid, Null and empty-text values all count as no text; blocks and printed lines for such
// values are skipped.
bool hasText(const QVariant &value)
{
    return value.isValid() && !value.isNull() && !value.toString().isEmpty();
}

} // namespace

frmFlowtext::frmFlowtext() : Form(QStringLiteral("frmFlowtext"))
{
    setCaption(QStringLiteral("Citations"));
    setFont(shared::sansSerifFont(8.25));
    // Sizable, without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Tall enough that the text box keeps a few lines below the print frame.
    setMinimumTwipsSize(3000, 4335);

    lstCitations = new QListWidget(this);
    lstCitations->setObjectName(QStringLiteral("lstCitations"));
    ui::setTwipsGeometry(*lstCitations, 60, 0, 6330, 2790);

    Frame1 = new QGroupBox(QStringLiteral("Print"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ui::setTwipsGeometry(*Frame1, 120, 2880, 6285, 735);
    // Captions in button index order, matching the CmdPrint indices.
    const std::array<QString, 4> captions{QStringLiteral("Diagram"), QStringLiteral("All Citations"),
                                          QStringLiteral("Current Record"), QStringLiteral("All Records")};
    const std::array<double, 4> lefts{285, 1725, 3165, 4605};
    for (std::size_t i = 0; i < CmdPrint.size(); ++i) {
        CmdPrint[i] = new QPushButton(captions[i], Frame1);
        CmdPrint[i]->setObjectName(QStringLiteral("CmdPrint_%1").arg(i));
        ui::setTwipsGeometry(*CmdPrint[i], lefts[i], 240, 1350, 375);
        // Every button starts disabled until updatePrintButtons decides.
        CmdPrint[i]->setEnabled(false);
        // The index is copied so each lambda keeps its own button's number.
        const int index = int(i);
        connect(CmdPrint[i], &QPushButton::clicked, this, ui::guarded([this, index] { CMDprint_Click(index); }));
    }

    txtText = new QPlainTextEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setReadOnly(true);
    // citationText already wraps the lines with WrapText, so the box does not wrap them again.
    txtText->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::setTwipsGeometry(*txtText, 30, 3705, 6360, 3630);

    ZOApic = new QLabel(this);
    ZOApic->setObjectName(QStringLiteral("ZOApic"));
    // The logo is only used by PrintPageHeading when pages are printed.
    ZOApic->setPixmap(QPixmap::fromImage(shared::logoPicture()));
    ZOApic->setVisible(false);

    ui::connectListClick(lstCitations, [this] { lstCitations_Click(); });

    Move(0, 0, kClientWidth, kClientHeight);
}

void frmFlowtext::Form_Load()
{
    // Without a recordset the list is left as it is.
    if (!LinkCitations)
        return;
    {
        // Signals are blocked while the list fills, so adding items runs no click handler.
        const QSignalBlocker blocker(lstCitations);
        lstCitations->clear();
        LinkCitations->MoveFirst();
        while (!LinkCitations->EOF_()) {
            // A row without a record number could not be read again when chosen, so it is not listed.
            const QVariant recordno = LinkCitations->Fields(QStringLiteral("recordno")).Value();
            if (recordno.isValid() && !recordno.isNull()) {
                auto *item = new QListWidgetItem(LinkCitations->Fields(QStringLiteral("citation")).Value().toString());
                // The record number is stored as a 32-bit value; lstCitations_Click reads it back
                // with toInt.
                item->setData(Qt::UserRole, qint32(recordno.toLongLong()));
                lstCitations->addItem(item);
            }
            LinkCitations->MoveNext();
        }
    }
    // The first entry is chosen and its text shown. With no entries the text box is not touched.
    if (lstCitations->count() > 0)
        setlstCitationsListIndex(0);
    updatePrintButtons();
}

void frmFlowtext::setlstCitationsListIndex(int index)
{
    {
        const QSignalBlocker blocker(lstCitations);
        // Blocking the signal here means the explicit call below runs the handler exactly once.
        lstCitations->setCurrentRow(index);
    }
    lstCitations_Click();
}

void frmFlowtext::lstCitations_Click()
{
    const QListWidgetItem *item = lstCitations->currentItem();
    // With no current item or no database, the shown text stays unchanged.
    if (!item || !FlowchartsDb)
        return;
    const qint32 recordno = item->data(Qt::UserRole).toInt();
    // The record number is an integer, so it is written unquoted.
    auto row = FlowchartsDb->OpenRecordset(QStringLiteral("SELECT * FROM flowtext WHERE recordno = ") + QString::number(recordno));
    // A row removed since the list was filled shows as an empty text rather than failing.
    QString text;
    if (!row->EOF_()) {
        text = citationText(row->Fields(QStringLiteral("citation")).Value(), row->Fields(QStringLiteral("annotation")).Value(),
                            row->Fields(QStringLiteral("keywords")).Value());
    }
    // The row is closed before the text is shown.
    row->Close();
    setText(text);
}

// For example, citation "A", Null annotation and keywords "k" give
// "CITATION\r\nA\r\n\r\nKEYWORDS\r\nk\r\n". The extra CR LF before each later block makes the
// empty separating line. All three empty give "".
QString frmFlowtext::citationText(const QVariant &citation, const QVariant &annotation, const QVariant &keywords)
{
    QString text;
    const auto block = [&text](const QString &label, const QVariant &value) {
        if (!hasText(value))
            return;
        if (!text.isEmpty())
            text += kCrLf;
        text += label + kCrLf + WrapText(value.toString()) + kCrLf;
    };
    block(QStringLiteral("CITATION"), citation);
    block(QStringLiteral("ANNOTATION"), annotation);
    block(QStringLiteral("KEYWORDS"), keywords);
    return text;
}

// For the design's outer size 6615 × 7755, this gives list width 6330 and text box 6360 × 3630,
// the constructor's geometry.
FlowtextLayout frmFlowtext::layoutFor(double outerWidth, double outerHeight)
{
    return {std::max(0.0, outerWidth - 285), std::max(0.0, outerWidth - 255), std::max(0.0, outerHeight - 4125)};
}

void frmFlowtext::Form_Resize()
{
    // A resize that arrives before the text box exists lays nothing out.
    if (!txtText)
        return;
    // The rule is written for the outer size; the design's own frame keeps it the same everywhere.
    const FlowtextLayout layout = layoutFor(Width() + kFrameWidth, Height() + kFrameHeight);
    // Only the list's width follows the window; its height stays 2790.
    ui::resizeTwips(*lstCitations, layout.listWidth, 2790);
    ui::resizeTwips(*txtText, layout.textWidth, layout.textHeight);
}

void frmFlowtext::setText(const QString &text)
{
    // mText keeps the CR LF line ends for printing; the box gets plain line ends.
    mText = text;
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    txtText->setPlainText(shown);
    // Button 2 depends on mText, so the buttons are updated with every text change.
    updatePrintButtons();
}

void frmFlowtext::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    updatePrintButtons();
}

ui::Form *frmFlowtext::taggedWindow() const
{
    // An empty tag names no window.
    if (Tag().isEmpty())
        return nullptr;
    for (ui::Form *form : ui::Forms::loaded()) {
        // Matches by name among loaded forms, skipping this window.
        if (form != this && form->Name() == Tag())
            return form;
    }
    return nullptr;
}

void frmFlowtext::updatePrintButtons()
{
    const bool rows = lstCitations->count() > 0;
    // The diagram button is on only while the window that opened this one is still loaded.
    CmdPrint[0]->setEnabled(taggedWindow() != nullptr);
    CmdPrint[1]->setEnabled(rows);
    CmdPrint[2]->setEnabled(!mText.isEmpty());
    CmdPrint[3]->setEnabled(rows);
}

void frmFlowtext::PrintHeader()
{
    ui::Printer &printer = ui::printer();
    // The frame's heading in banner and label emphasis; the label emphasis ends with it here.
    mFontBeforePrint = PrintPageHeading(ZOApic);
    // After the heading, two blank lines, the italic title with the caption in single quotes, and
    // one more blank line.
    printer.setFontUnderline(false);
    printer.Print();
    printer.Print();
    printer.setFontItalic(true);
    printer.Print(WrapText(QStringLiteral("Citation(s) associated with hypothesis of effects diagram ") + QStringLiteral("'")
                           + Caption() + QStringLiteral("'")));
    printer.setFontItalic(false);
    printer.Print();
}

void frmFlowtext::PrintFooter()
{
    PrintPageFooter(mFontBeforePrint);
}

void frmFlowtext::CMDprint_Click(int Index)
{
    // An index outside 0 to 3 or a cancelled print dialog prints nothing.
    if (Index < 0 || Index > 3 || !ShowPrintDialog(CommonDialog1))
        return;
    ui::runPrintJob([&] {
        ui::Printer &printer = ui::printer();
        switch (Index) {
        // The diagram window is printed as shown and the document ended directly, without header
        // or footer. With no such window, nothing is printed.
        case 0:
            // The window's picture as it is on screen, link buttons included; no page frame.
            if (ui::Form *diagram = taggedWindow()) {
                printer.PrintForm(*diagram);
                printer.EndDoc();
            }
            break;
        // Each row's non-empty citation is printed, followed by a blank line; the cursor is left
        // past the last row.
        case 1:
            if (!LinkCitations)
                return;
            PrintHeader();
            for (LinkCitations->MoveFirst(); !LinkCitations->EOF_(); LinkCitations->MoveNext()) {
                const QVariant citation = LinkCitations->Fields(QStringLiteral("citation")).Value();
                if (hasText(citation)) {
                    printer.Print(WrapText(citation.toString()));
                    printer.Print();
                }
            }
            PrintFooter();
            break;
        // The shown text is printed as held, CR LF line ends included.
        case 2:
            if (mText.isEmpty())
                return;
            PrintHeader();
            printer.Print(mText);
            printer.Print();
            PrintFooter();
            break;
        // Each row gets its own header, its non-empty blocks, the footer text in bold 12 point and
        // a new page.
        case 3:
            if (!LinkCitations)
                return;
            for (LinkCitations->MoveFirst(); !LinkCitations->EOF_(); LinkCitations->MoveNext()) {
                PrintHeader();
                for (const auto &[column, label] : {std::pair{"citation", "CITATION"}, std::pair{"annotation", "ANNOTATION"},
                                                    std::pair{"keywords", "KEYWORDS"}}) {
                    const QVariant value = LinkCitations->Fields(QString::fromLatin1(column)).Value();
                    if (!hasText(value))
                        continue;
                    printer.Print(QString::fromLatin1(label));
                    printer.Print(WrapText(value.toString()));
                    printer.Print();
                }
                printer.Print();
                printer.setFontBold(true);
                printer.setFontSize(12);
                printer.Print(PrintFooterText);
                printer.setFontBold(false);
                printer.NewPage();
            }
            // A single EndDoc closes all the pages. PrintFooter is not used here, so the pointer
            // is reset by hand.
            printer.EndDoc();
            // The font stays as the pages set it.
            ui::screen().setMousePointer(ui::Pointer::Default);
            break;
        }
    });
}

} // namespace korvis::viewer
