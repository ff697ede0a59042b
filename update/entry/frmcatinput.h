#pragma once

#include "platform/ui/form.h"

#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace korvis::update {

/**
 * "Catalogue Input": the form on which the editor types one new catalogue record. The theme
 * options draw the catalogue id, the "List …" buttons fill boxes from existing values, and Accept
 * writes the record's reference rows and its master row into the catalogue and the update database
 * in one transaction over both files: both receive the record or neither does. Everything Accept
 * can refuse (a missing required box, a table that cannot be written, a catalogue id taken
 * meanwhile, a chosen reference that cannot be found) is checked before the first row is written,
 * and the form then stays open with what was typed.
 */
class frmCatInput : public ui::Form
{
    Q_OBJECT

public:
    frmCatInput();

    // ---- controls ------------------------------------------------------------------------------
    QGroupBox *Frame1 = nullptr;
    QRadioButton *opBio = nullptr;
    QRadioButton *opGeo = nullptr;
    QRadioButton *opSoc = nullptr;
    QRadioButton *opDev = nullptr;
    QRadioButton *opTek = nullptr;
    QLineEdit *txtCit = nullptr;
    QLineEdit *MdDt = nullptr;
    QLineEdit *Auth = nullptr;
    QLineEdit *AuRo = nullptr;
    QLineEdit *Affl = nullptr;
    QLineEdit *Titl = nullptr;
    QLineEdit *txtEdit = nullptr;
    QPlainTextEdit *Abst = nullptr;
    QLineEdit *Desc = nullptr;
    QLineEdit *Cons = nullptr;
    QLineEdit *Publ = nullptr;
    QLineEdit *Date = nullptr;
    QLineEdit *PlPu = nullptr;
    QLineEdit *Titlj = nullptr;
    QLineEdit *Copy = nullptr;
    QLineEdit *VoID = nullptr;
    QLineEdit *IsID = nullptr;
    QLineEdit *Loc = nullptr;
    QLineEdit *Size = nullptr;
    QLineEdit *Scal = nullptr;
    QLineEdit *SrTi = nullptr;
    QLineEdit *DcTy = nullptr;
    QLineEdit *CoPh = nullptr;
    QLineEdit *Aval = nullptr;
    QLineEdit *txtAdd = nullptr;
    QPlainTextEdit *Note = nullptr;
    QListWidget *catSEL_lst = nullptr;
    QPushButton *cmdAuth = nullptr;
    QPushButton *cmdAuRo = nullptr;
    QPushButton *cmdAffl = nullptr;
    QPushButton *cmdDesc = nullptr;
    QPushButton *cmdPubl = nullptr;
    QPushButton *cmdPlPu = nullptr;
    QPushButton *cmdCoPh = nullptr;
    QPushButton *cmdAval = nullptr;
    QPushButton *cmdDcTy = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdAccept = nullptr;
    QPushButton *cmdCancel = nullptr;

    // ---- handlers ------------------------------------------------------------------------------
    void opBio_Click();
    void opGeo_Click();
    void opSoc_Click();
    void opDev_Click();
    void opTek_Click();
    void cmdAccept_Click();
    void cmdCancel_Click();

    void cmdAffl_Click();
    void cmdAuRo_Click();
    void cmdAuth_Click();
    void cmdAval_Click();
    void cmdPlPu_Click();
    void cmdPubl_Click();
    void cmdCoPh_Click();
    void cmdDesc_Click();
    void cmdAdd_Click();
    void txtAdd_Click();
    void cmdDcTy_Click();
    void DcTy_Click();

    /// Today's date as the entry date box shows it ("yyyy/mm/d").
    static QString entryDate(const QDate &day);

protected:
    void Form_Load() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ReportMissingField(const QString &field);
    /// Puts the next catalogue id of a theme into `txtCit`.
    void themeClicked(QChar letter);
    /// Lists the distinct values of a master column and puts the one picked into `box`.
    void pickDistinct(const QString &caption, const QString &column, QLineEdit *box);
    /// The 26 master columns with the text each box gives them, in the order written.
    QList<QPair<QString, QString>> masterValues() const;
};

} // namespace korvis::update
