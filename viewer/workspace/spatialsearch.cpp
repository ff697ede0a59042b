#include "viewer/workspace/spatialsearch.h"

#include "viewer/catalogue/frmbrowser.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/records/frmviewrecord.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/common/sessionfolder.h"
#include "platform/engine/connectstring.h"
#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "platform/engine/recordset.h"
#include "platform/engine/tabledef.h"
#include "platform/engine/transaction.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/maperror.h"
#include "platform/ui/forms.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace korvis::viewer {

namespace {

/// Method codes of the map's shape search.
constexpr int kMethodShapeContainsFeature = 9;
constexpr int kMethodIntersect = 6;

const QString kWithinDistanceMethod = QStringLiteral("shape is within [Search Distance] of feature");

/// A file the search had to write and could not; the message names it.
struct FileWriteError : std::runtime_error
{
    explicit FileWriteError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

/// The catalogue table definition of exactly that name, if there is one (names compared exactly).
void deleteTableDefNamedExactly(engine::Database &db, const QString &name)
{
    if (db.TableDefs().names().contains(name))
        db.TableDefs().Delete(name);
}

/// Features of a set from its first to its last; the set is left past its last.
qint32 countFeatures(const map::FeatureSetPtr &features)
{
    qint32 n = 0;
    for (features->MoveFirst(); !features->Eof(); features->MoveNext())
        ++n;
    return n;
}

/// What a catalogue search may change before it fails, so a failure can put it all back.
struct CatalogueState
{
    // The search replaces every row of catseltable: rows that a history level brings back are
    // freed before it writes its own.
    SetAsideSelection selection{CatalogueSelection, SetAsideSelection::Rows::Freed};
    std::shared_ptr<engine::Recordset> refSet = RefSet;
    std::int32_t histPos = HistPos;
    std::int32_t histCount = HistCount;
    decltype(HistResultFeatures) histResult = HistResultFeatures;
    decltype(HistPickedShape) histShape = HistPickedShape;
    decltype(HistPickedFeatures) histPicked = HistPickedFeatures;
    decltype(HistCriteria) histCriteria = HistCriteria;
    bool prevEnabled = false;
    bool nextEnabled = false;

    void restore() const
    {
        CatalogueSelection = selection.back();
        RefSet = refSet;
        HistPos = histPos;
        HistCount = histCount;
        HistResultFeatures = histResult;
        HistPickedShape = histShape;
        HistPickedFeatures = histPicked;
        HistCriteria = histCriteria;
    }
};

} // namespace

QString areaFilterExpression(const std::optional<map::Rectangle> &extent, int percent)
{
    if (percent <= 0 || !extent)
        return QString();
    map::Rectangle enlarged = *extent;
    enlarged.scale(1.0 + percent / 100.0);
    const double limit = enlarged.Width() * enlarged.Height() / 1000.0;
    // Fixed notation: the map's expressions read plain decimals, and the figure stays readable.
    return QStringLiteral("AREA < ") + QString::number(limit, 'f', QLocale::FloatingPointShortest);
}

QString searchIdsStatement(bool bio, bool geo, bool dev, bool soc, bool tek)
{
    QString statement = QStringLiteral("SELECT [citid] FROM qry1");
    if (bio && geo && dev && soc && tek)
        return statement;
    bool first = true;
    const std::pair<bool, char> themes[] = {{bio, 'b'}, {geo, 'g'}, {dev, 'd'}, {soc, 's'}, {tek, 't'}};
    for (const auto &[checked, letter] : themes) {
        if (!checked)
            continue;
        statement += (first ? QStringLiteral(" WHERE citid LIKE '") : QStringLiteral(" OR citid LIKE '"))
                     + QLatin1Char(letter) + QStringLiteral("*'");
        first = false;
    }
    return statement;
}

namespace {

/// The name of a session's folder in the temporary folder, before its six letters and digits.
const QString kSessionFolderPrefix = QStringLiteral("korvis-session-");

std::unique_ptr<SessionFolder> &sessionFolder()
{
    static std::unique_ptr<SessionFolder> folder;
    return folder;
}

/// Writes \a path afresh through a new file beside it, which `write` fills (returning false when a
/// write failed) and which replaces \a path only when it is complete, so a failed write leaves
/// the old file whole. Not flushed to the disk: nobody but this session reads the file, and a
/// crash loses nothing of value. Returns an empty text on success, otherwise a message naming
/// \a path.
QString replaceFile(const QString &path, const std::function<bool(QFile &)> &write)
{
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    auto failure = [&](const QString &reason) {
        file.close();
        QFile::remove(part);
        return QStringLiteral("The file %1 could not be written: %2")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !write(file) || !file.flush())
        return failure(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    std::error_code renamed;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(path).toStdString(), renamed);
    if (renamed)
        return failure(QString::fromStdString(renamed.message()));
    return QString();
}

} // namespace

QString tempShapeFolder(QString *error)
{
    std::unique_ptr<SessionFolder> &folder = sessionFolder();
    if (folder && !folder->isIntact())
        folder.reset(); // removed from under the program: made afresh
    if (!folder) {
        QString why;
        folder = SessionFolder::make(temporaryFolder(), kSessionFolderPrefix, &why);
        if (!folder) {
            if (error)
                *error = why;
            return QString();
        }
    }
    return folder->path();
}

void removeTempShapeFolder()
{
    sessionFolder().reset();
}

void removeFoldersOfEndedSessions()
{
    removeAbandonedSessionFolders(temporaryFolder(), kSessionFolderPrefix);
}

QString tempShapeListPath()
{
    const QString folder = tempShapeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kTempShapeFile);
}

QString writeTempShapeFile(const QString &path, const map::FeatureSetPtr &features)
{
    return replaceFile(path, [&](QFile &file) {
        QByteArray text;
        text.reserve(16 * 1024);
        text += "unique\r\n";
        const int unique = features->fieldColumn(QStringLiteral("unique"));
        for (features->MoveFirst(); !features->Eof(); features->MoveNext()) {
            if (unique >= 0)
                text += features->Fields(unique).valueText().toLatin1();
            text += "\r\n";
            if (text.size() >= 64 * 1024) {
                if (file.write(text) != text.size())
                    return false;
                text.clear();
            }
        }
        return file.write(text) == text.size();
    });
}

QString putBackTempShapeFile(const QString &path, const QByteArray &list)
{
    return replaceFile(path, [&](QFile &file) { return file.write(list) == list.size(); });
}

qint64 digitsValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// ---- the window's search ------------------------------------------------------------------------

void frmSpatial::CMDspatial_Click()
{
    ExecuteSearch();
}

bool frmSpatial::AnyThemeChecked() const
{
    for (const QCheckBox *box : {CHKbio, CHKgeo, CHKdev, CHKsoc, CHKtek}) {
        if (box->isChecked())
            return true;
    }
    return false;
}

void frmSpatial::ExecuteSearch()
{
    // Picked features come before a drawn shape. A pick that found nothing is no shape at all:
    // searching with it would find nothing and report that as the place's content.
    const bool picked = PickedFeatures && PickedFeatures->Count() > 0;
    if (!picked && PickedShape.isNull()) {
        ui::msgBox(QStringLiteral("No search shape defined - Use a search tool"));
        return;
    }

    ui::screen().setMousePointer(ui::Pointer::Hourglass);
    ResultFeatures.reset();
    ViewedFeatures.reset();
    Map1->TrackingLayer().Refresh(true);

    auto fail = [](const QString &message) {
        ui::screen().setMousePointer(ui::Pointer::Default);
        ui::msgBox(message);
    };

    QString areaExpression;
    if (CHKfilter->isEnabled() && CHKfilter->isChecked())
        areaExpression = areaFilterExpression(SearchExtent, int(std::clamp<qint64>(digitsValue(TXTFilter->text()), 0, 9999)));

    const int target = Combo2->currentIndex();
    try {
        const map::MapLayerPtr layer = Map1->Layers().Item(target);
        layer->refreshFromDisk();  // what another program committed since is searched too
        const QListWidgetItem *method = List1->currentItem();
        if (method && method->text() == kWithinDistanceMethod) {
            const QString typed = Text1->text().trimmed();
            const QString distance = typed.isEmpty() ? QStringLiteral("0") : typed;
            ResultFeatures = picked ? layer->SearchByDistance(PickedFeatures, distance, areaExpression)
                                    : layer->SearchByDistance(PickedShape, distance, areaExpression);
        } else {
            const int code = List1->currentRow() == 0 ? kMethodShapeContainsFeature : kMethodIntersect;
            ResultFeatures = picked ? layer->SearchShape(PickedFeatures, code, areaExpression)
                                    : layer->SearchShape(PickedShape, code, areaExpression);
        }
    } catch (const map::MapError &error) {
        fail(error.message());
        return;
    }

    SelectionTarget = Combo2->currentText();

    const qint32 found = countFeatures(ResultFeatures);
    if (found == 0) {
        ui::screen().setMousePointer(ui::Pointer::Default);
        ui::msgBox(QStringLiteral("0 Record(s)"));
        return;
    }
    Map1->TrackingLayer().Refresh(true);

    if (target >= 1) {
        ui::screen().setMousePointer(ui::Pointer::Default);
        ui::msgBox(QString::number(found) + QStringLiteral(" Record(s)"));
        ui::screen().setMousePointer(ui::Pointer::Hourglass);
        try {
            // All the ids or none: a viewer never opens on half of a result.
            engine::inTransaction(*CatalogueDb, [&] {
                CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
                const map::Field id = ResultFeatures->Fields(QStringLiteral("featureid"));
                for (ResultFeatures->MoveFirst(); !ResultFeatures->Eof(); ResultFeatures->MoveNext()) {
                    // A feature whose data set gives it no id cannot be found by one again.
                    const QVariant value = id.Value();
                    if (value.isValid())
                        CatalogueDb->Execute(QStringLiteral("INSERT INTO g_seltable (featureid) VALUES (")
                                             + QString::number(value.toLongLong()) + QStringLiteral(")"));
                }
            });
        } catch (const engine::EngineError &error) {
            fail(error.message());
            return;
        } catch (const map::MapError &error) {
            fail(error.message());
            return;
        }
        ResultFeatures->MoveFirst();
        ui::screen().setMousePointer(ui::Pointer::Default);
        // Entries 1 to 3 are the aquatic-impact layers, which have their own viewer.
        if (target <= 3)
            ui::Forms::get<frmViewEffectRecord>()->showModal();
        else
            ui::Forms::get<frmViewRecord>()->showModal();
        return;
    }

    if (!AnyThemeChecked()) {
        ui::screen().setMousePointer(ui::Pointer::Default);
        ui::msgBox(QStringLiteral("No catalogue(s) selected"));
        return;
    }

    // The attached list, the working tables and the history stand or fall together: a failure
    // anywhere leaves the previous selection and history as they were.
    CatalogueState before;
    QAction *prevQuery = toolbarButton(QStringLiteral("PrevQuery"));
    QAction *nextQuery = toolbarButton(QStringLiteral("NextQuery"));
    before.prevEnabled = prevQuery->isEnabled();
    before.nextEnabled = nextQuery->isEnabled();
    // The list the attached table reads is put back too, so it still yields the kept selection.
    QString folderError;
    const QString listFolder = tempShapeFolder(&folderError);
    if (listFolder.isEmpty()) {
        fail(folderError);
        return;
    }
    const QString listPath = QDir(listFolder).filePath(kTempShapeFile);
    std::optional<QByteArray> previousList;
    if (QFile old(listPath); old.open(QIODevice::ReadOnly))
        previousList = old.readAll();
    bool listWritten = false;
    try {
        engine::Database &db = *CatalogueDb;
        engine::inTransaction(db, [&] {
            deleteTableDefNamedExactly(db, kTempShapeTable);
            CatalogueSelection.reset();
            RefSet.reset();

            const QString written = writeTempShapeFile(listPath, ResultFeatures);
            if (!written.isEmpty())
                throw FileWriteError(written);
            listWritten = true;

            auto attached = db.CreateTableDef(kTempShapeTable);
            // Quoted, so the folder reaches the table whole whatever the temporary folder's name holds.
            attached->setConnect(QStringLiteral("Text;DATABASE=") + engine::quoteConnectValue(listFolder));
            attached->setSourceTableName(kTempShapeFile);
            db.TableDefs().Append(attached);

            // The references' catalogue ids (qry1, the part of qry2 before its records) become the
            // newest history level, and catseltable takes their records once, in that order.
            selectIntoQueryHistory(searchIdsStatement(CHKbio->isChecked(), CHKgeo->isChecked(), CHKdev->isChecked(),
                                                      CHKsoc->isChecked(), CHKtek->isChecked()));
            CatalogueSelection = db.OpenRecordset(QStringLiteral("SELECT * FROM catseltable"));
        });
    } catch (const std::exception &error) {
        before.restore();
        QString putBack;
        if (listWritten && previousList) {
            putBack = putBackTempShapeFile(listPath, *previousList);
            // This search's list must not stand for the kept selection: without a list the
            // attached table says so at its next read instead of answering for another search.
            if (!putBack.isEmpty())
                QFile::remove(listPath);
        }
        prevQuery->setEnabled(before.prevEnabled);
        nextQuery->setEnabled(before.nextEnabled);
        QString message;
        if (const auto *engineError = dynamic_cast<const engine::EngineError *>(&error))
            message = engineError->message();
        else if (const auto *fileError = dynamic_cast<const FileWriteError *>(&error))
            message = fileError->text;
        else if (const auto *mapError = dynamic_cast<const map::MapError *>(&error))
            message = mapError->message();
        else
            message = QString::fromLocal8Bit(error.what());
        if (!putBack.isEmpty())
            message += QStringLiteral("\n\nThe list of the previous search could not be put back. ") + putBack;
        fail(message);
        return;
    }

    if (CatalogueSelection->RecordCount() == 0) {
        ui::screen().setMousePointer(ui::Pointer::Default);
        ui::msgBox(QStringLiteral("0 Record(s)"));
        CatalogueSelection.reset();
        return;
    }
    CatalogueSelection->MoveLast();
    const qint32 records = CatalogueSelection->RecordCount();
    ui::screen().setMousePointer(ui::Pointer::Default);
    ui::msgBox(QString::number(records) + QStringLiteral(" Record(s)"));
    CatalogueSelection->MoveFirst();
    CurrentRecord = 1;
    RecordTotal = records;
    freeEmptiedWorkingTablesWhenIdle();
    ShowCatalogueBrowser();
}

} // namespace korvis::viewer
