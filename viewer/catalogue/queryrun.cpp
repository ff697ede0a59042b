/*
 * Runs a query built in the query builder, against either the catalogue or a map layer. `runQuery`
 * turns the builder's criteria into a bracketed WHERE clause through `buildWhereClause`, which
 * cuts them into tokens with `nextCriteriaToken` and `NextToken`. It then calls
 * `selectOnCatalogue` or `selectOnLayer`, depending on the main window's `Combo2` index. Those
 * rewrite the stored selection tables (catseltable, or g_seltable of feature ids) inside one
 * catalogue transaction, and set the shared `CatalogueSelection` or `ResultFeatures`. Finally
 * `runQuery` counts the result, reports it and opens a browser or record viewer.
 */
#include "viewer/catalogue/queryrun.h"

#include "platform/engine/transaction.h"

#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/records/frmvieweffectrecord.h"
#include "viewer/records/frmviewrecord.h"
#include "viewer/start/general.h"
#include "viewer/start/history.h"
#include "viewer/workspace/frmspatial.h"

#include "platform/engine/engineerror.h"
#include "platform/engine/tabledef.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/map/maperror.h"
#include "platform/ui/forms.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/screen.h"
#include "platform/ui/services.h"

#include <QComboBox>
#include <QRadioButton>

#include <QSet>

#include <optional>

namespace korvis::viewer {

namespace {

// New replaces the selection, Add extends it, and From narrows the existing selection to rows that
// also match.
enum class RunMode { New, Add, From };

/// Runs `work` in one transaction of the catalogue: all of it is written or none.
template <class Work>
void inCatalogueTransaction(Work &&work)
{
    engine::inTransaction(*CatalogueDb, std::forward<Work>(work));
}

/// Deletes the saved query of that name (found as the engine finds names, without regard to case).
void deleteQueryDef(const QString &name)
{
    // The names are copied first, so deleting a match does not disturb the loop.
    const QStringList names = CatalogueDb->QueryDefs().names();
    for (const QString &stored : names) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            CatalogueDb->QueryDefs().Delete(stored);
    }
}

void deleteTableIfPresent(const QString &name)
{
    // The refresh makes tables created earlier in the same run visible to `contains`.
    CatalogueDb->TableDefs().Refresh();
    if (CatalogueDb->TableDefs().contains(name))
        CatalogueDb->TableDefs().Delete(name);
}

void refreshTracking()
{
    ui::Forms::get<frmSpatial>()->Map1->TrackingLayer().Refresh(true);
}

/// The feature id of the current feature, or nothing for a missing or non-integer value.
std::optional<qint64> currentFeatureId(const map::FeatureSetPtr &features)
{
    bool ok = false;
    const qint64 id = features->Fields(QStringLiteral("featureid")).Value().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

/// Writes the ids of every feature of `features` (from the first) into the one-column table,
/// each id once: ids already in the table are not written again.
void insertFeatureIds(const QString &table, const map::FeatureSetPtr &features)
{
    // The ids already stored are loaded first, so Add never stores an id twice. Example: with {12}
    // stored and features 12, 40, 40, only 40 is written, once.
    QSet<qint64> present;
    auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT featureid FROM ") + table, engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext())
        present.insert(rows->Fields(QStringLiteral("featureid")).Value().toLongLong());

    engine::BoundStatement insert =
        CatalogueDb->prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (featureid) VALUES (?)"));
    for (features->MoveFirst(); !features->Eof(); features->MoveNext()) {
        const std::optional<qint64> id = currentFeatureId(features);
        if (!id || present.contains(*id))
            continue;
        present.insert(*id);
        insert.execute({QVariant(*id)});
    }
}

/// "featureid = 12 or featureid = 40" over the rows of g_seltable; empty when it has none.
QString selectionExpression()
{
    QStringList terms;
    auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM g_seltable"), engine::dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext()) {
        bool ok = false;
        const qint64 id = rows->Fields(QStringLiteral("featureid")).Value().toLongLong(&ok);
        if (ok)
            terms << QStringLiteral("featureid = ") + QString::number(id);
    }
    return terms.join(QStringLiteral(" or "));
}

void clearMapAndCatalogueSelections()
{
    // `CatalogueSelection` and `ResultFeatures` are reset too, so callers must assign their new
    // result after this call.
    PickedFeatures.reset();
    PickedShape = map::Shape();
    ResultFeatures.reset();
    CatalogueSelection.reset();
}

void selectOnCatalogue(RunMode mode, const QString &where)
{
    std::shared_ptr<engine::Recordset> selection;
    std::shared_ptr<engine::QueryDef> qry3;
    withSelectionSetAside([&] {
        inCatalogueTransaction([&] {
            deleteQueryDef(QStringLiteral("qry3"));
            switch (mode) {
            case RunMode::New:
                // New mode: qry3 filters master, and catseltable is replaced by its rows.
                qry3 = CatalogueDb->CreateQueryDef(QStringLiteral("qry3"),
                                                      QStringLiteral("SELECT * FROM master") + QStringLiteral(" Where ") + where);
                selection = qry3->OpenRecordset(engine::dbOpenDynaset);
                CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
                CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry3"));
                break;
            case RunMode::Add:
                qry3 = CatalogueDb->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master ") +
                                                                                  QStringLiteral(" Where ") + where);
                CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry3"));
                selection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable "), engine::dbOpenDynaset);
                break;
            // From mode: qry3 reads catseltable itself, so its rows are first copied into
            // temptable. Emptying catseltable before that copy would leave nothing to insert.
            case RunMode::From:
                qry3 = CatalogueDb->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM catseltable ") +
                                                                                  QStringLiteral(" Where ") + where);
                deleteTableIfPresent(QStringLiteral("temptable"));
                CatalogueDb->Execute(QStringLiteral("SELECT * INTO temptable FROM qry3"));
                CatalogueDb->TableDefs().Refresh();
                CatalogueDb->Execute(QStringLiteral("DELETE * FROM catseltable"));
                CatalogueDb->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM temptable"));
                selection = CatalogueDb->OpenRecordset(QStringLiteral("SELECT * FROM catseltable"), engine::dbOpenDynaset);
                break;
            }
        });
    });
    // qry3 stays stored in the catalogue and is kept in `Qry3Def` once the transaction has
    // finished.
    Qry3Def = qry3;
    if (mode == RunMode::New) {
        clearMapAndCatalogueSelections();
        refreshTracking();
    }
    CatalogueSelection = selection;
}

void selectOnLayer(RunMode mode, const QString &where, int layerIndex)
{
    // The layer index is the `Combo2` index, so entry 1 is layer 1.
    const map::MapLayerPtr layer = ui::Forms::get<frmSpatial>()->Map1->Layers().Item(layerIndex);
    // The clause is tried first, so a refused one changes nothing.
    map::FeatureSetPtr found = layer->SearchExpression(where);
    map::FeatureSetPtr result = found;
    inCatalogueTransaction([&] {
        deleteQueryDef(QStringLiteral("qry3"));
        switch (mode) {
        // New mode: g_seltable is emptied and then holds the found ids.
        case RunMode::New:
            CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
            insertFeatureIds(QStringLiteral("g_seltable"), found);
            break;
        case RunMode::Add:
            insertFeatureIds(QStringLiteral("g_seltable"), found);
            break;
        // From mode: the found ids go into featureqrytable, and an inner join with g_seltable
        // keeps only ids in both. Example: g_seltable {12, 40, 55} and found {40, 70} leave {40}.
        case RunMode::From:
            deleteTableIfPresent(QStringLiteral("featureqrytable"));
            deleteTableIfPresent(QStringLiteral("featureresulttable"));
            CatalogueDb->Execute(QStringLiteral("CREATE TABLE featureqrytable ([featureid] INTEGER)"));
            CatalogueDb->TableDefs().Refresh();
            insertFeatureIds(QStringLiteral("featureqrytable"), found);
            CatalogueDb->Execute(QStringLiteral("SELECT DISTINCT g_seltable.[featureid] INTO featureresulttable FROM ") +
                                 QStringLiteral("g_seltable INNER JOIN featureqrytable ON g_seltable.[featureid] = ") +
                                 QStringLiteral("featureqrytable.[featureid];"));
            CatalogueDb->TableDefs().Refresh();
            CatalogueDb->Execute(QStringLiteral("DELETE * FROM g_seltable"));
            CatalogueDb->Execute(QStringLiteral("INSERT INTO g_seltable SELECT * FROM featureresulttable"));
            break;
        }
    });
    // A layer run stores no catalogue query, and qry3 was deleted above.
    Qry3Def.reset();

    QString expression;
    // In Add and From modes the result must be the whole stored selection, not just this search's
    // hits, so the layer is searched again for every id in g_seltable.
    if (mode != RunMode::New) {
        expression = selectionExpression();
        if (!expression.isEmpty())
            result = layer->SearchExpression(expression);
    }
    if (mode == RunMode::New) {
        clearMapAndCatalogueSelections();
        refreshTracking();
    }
    // Counting in `runQuery` walks forward from the current row, so the set is rewound first.
    result->MoveFirst();
    if (mode != RunMode::New && expression.isEmpty()) {
        // Nothing is left selected: the search's own result stays, spent, so the finish counts 0.
        while (!result->Eof())
            result->MoveNext();
    }
    ResultFeatures = result;
}

// Counts by walking to the end, which leaves the set positioned at its end.
template <class Set, class AtEnd>
qint32 countToEnd(Set &set, AtEnd atEnd)
{
    qint32 n = 0;
    while (!atEnd()) {
        ++n;
        set->MoveNext();
    }
    return n;
}

} // namespace

QString NextToken(QString &text, const QString &delimiter)
{
    const QChar quote(34);
    qsizetype q = text.indexOf(quote);
    qsizetype d = text.indexOf(delimiter);
    // Example: for `"a b" c` with delimiter blank, the quote at 0 precedes the blank at 2, so the
    // search resumes after the closing quote at 4 and finds the blank at 5. The token becomes `a
    // b` and the text becomes `c`.
    if (q >= 0 && (d < 0 || q < d)) {
        // A quote opens before the delimiter: the quoted run stays whole.
        const qsizetype q2 = text.indexOf(quote, q + 1);
        d = text.indexOf(delimiter, q2 + 1);
    }
    QString token;
    if (d >= 0) {
        token = text.left(d).trimmed();
        text = text.mid(d + delimiter.size());
    } else {
        token = text.trimmed();
        text.clear();
    }
    // At most one quote is stripped from each end, and only after trimming.
    if (!token.isEmpty() && token.startsWith(quote))
        token.remove(0, 1);
    if (!token.isEmpty() && token.endsWith(quote))
        token.chop(1);
    return token;
}

namespace {

/// Cuts the next blank-delimited token of a criteria text. A token that reaches a single quote
/// before its blank holds a quoted value: the value, '' inside it included, is one opaque piece
/// kept exactly as written, blanks and double quotes too. Any other token is cut by NextToken.
QString nextCriteriaToken(QString &text)
{
    const qsizetype quote = text.indexOf(QLatin1Char('\''));
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // A blank before the first single quote means the next token is unquoted. Example: in `Name =
    // 'O''Brien x' AND`, the first call yields "Name". A later call on `'O''Brien x' AND` yields
    // `'O''Brien x'` whole.
    if (quote < 0 || (blank >= 0 && blank < quote))
        return NextToken(text, QStringLiteral(" "));
    bool insideValue = false;
    qsizetype end = 0;
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        if (c == QLatin1Char('\''))
            insideValue = !insideValue; // a doubled '' leaves and re-enters the value
        else if (c == QLatin1Char(' ') && !insideValue)
            break;
    }
    const QString token = text.left(end);
    text = end < text.size() ? text.mid(end + 1) : QString();
    return token;
}

} // namespace

QString buildWhereClause(const QString &criteria)
{
    QString t;
    // The prepended "AND" becomes the first token and opens the first group. CR becomes a blank
    // and LF is dropped, so each CR LF line end counts as one blank.
    const QString raw = QStringLiteral("AND ") + criteria;
    t.reserve(raw.size());
    for (const QChar c : raw) {
        if (c == QLatin1Char('\r'))
            t += QLatin1Char(' ');
        else if (c != QLatin1Char('\n'))
            t += c;
    }
    // Trailing blanks are cut so the loop below never yields a final empty token.
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);

    QString w;
    bool first = true;
    while (!t.isEmpty()) {
        const QString token = nextCriteriaToken(t);
        // The uppercase comparison matches "and" and "in" however they were typed, while the token
        // is written as it stood.
        const QString word = (token + QLatin1Char(' ')).toUpper();
        if (first) {
            w += token + QLatin1Char(' ') + QLatin1Char('(');
            first = false;
        } else if (word == QLatin1String("AND ")) {
            // Each AND closes the group and opens another, so "x = 1 OR y = 2 AND z = 3" groups as
            // "(x = 1 OR y = 2 ) AND (z = 3 )".
            w += QStringLiteral(") ") + token + QLatin1Char(' ') + QLatin1Char('(');
        } else if (word == QLatin1String("IN ")) {
            w += QLatin1Char(' ') + token + QLatin1Char(' ');
        } else {
            w += token + QLatin1Char(' ');
        }
    }
    w += QLatin1Char(')');
    // This drops the leading "AND" token. Example: "x = 1\r\nOR y = 2" builds "AND (x = 1 OR y = 2
    // )" and returns "(x = 1 OR y = 2 )".
    NextToken(w, QStringLiteral(" "));
    return w;
}

void runQuery(frmQuery &form)
{
    const QString criteria = form.txtCriteria[0]->Text();
    if (criteria.isEmpty()) {
        ui::msgBox(QStringLiteral("No Criteria Added to Criteria box"));
        return;
    }
    form.MsgBar(QString(), true);
    form.MsgBar(QStringLiteral("Executing Query, please wait..."), true);
    ui::screen().setMousePointer(ui::Pointer::Hourglass);

    // The criteria are saved before the run, so the builder restores them next time even when the
    // engine refuses the clause.
    SavedCriteria[0] = criteria;
    SavedCriteria[1] = form.txtCriteria[1]->Text();
    const QString where = buildWhereClause(criteria);

    // Add takes precedence over From, and New is the fallback when neither is checked.
    const RunMode mode = form.opADD->isChecked()    ? RunMode::Add
                         : form.opFROM->isChecked() ? RunMode::From
                                                    : RunMode::New;
    frmSpatial *spatial = ui::Forms::get<frmSpatial>();
    const int target = spatial->Combo2->currentIndex();

    try {
        // Index 0, or -1 when `Combo2` shows nothing, targets the catalogue.
        if (target <= 0)
            selectOnCatalogue(mode, where);
        else
            selectOnLayer(mode, where, target);
    } catch (const engine::EngineError &error) {
        // A clause the engine refuses (a text for a number, an operator the column cannot take)
        // leaves the selection as it was and the builder open for a correction.
        form.MsgBar(QString(), true);
        ui::msgBox(error.message());
        return;
    } catch (const map::MapError &error) {
        form.MsgBar(QString(), true);
        ui::msgBox(error.message());
        return;
    }

    ui::screen().setMousePointer(ui::Pointer::Default);
    form.MsgBar(QString(), true);
    form.MsgBar(QStringLiteral("Ready"), true);
    // The builder is unloaded before any result is reported or a viewer opens.
    ui::Forms::unload(&form);

    if (CatalogueSelection) {
        const qint32 n = countToEnd(CatalogueSelection, [] { return CatalogueSelection->EOF_(); });
        ui::msgBox(QString::number(n) + QStringLiteral(" Record(s)"));
        if (n < 1) {
            ResetSelection();
        } else {
            PushQueryHistory();
            SelectionTarget = spatial->Combo2->currentText();
            // The browser starts at record 1 of the n counted.
            CurrentRecord = 1;
            RecordTotal = n;
            refreshTracking();
            ShowCatalogueBrowser();
        }
    } else if (ResultFeatures) {
        const qint32 n = countToEnd(ResultFeatures, [] { return ResultFeatures->Eof(); });
        ui::msgBox(QString::number(n) + QStringLiteral(" Record(s)"));
        if (n < 1) {
            ResetSelection();
        } else {
            SelectionTarget = spatial->Combo2->currentText();
            refreshTracking();
            // Layers 1 to 3 open the effect record viewer, and any other layer opens the plain
            // record viewer.
            if (target >= 1 && target <= 3)
                ui::Forms::get<frmViewEffectRecord>()->showModal();
            else
                ui::Forms::get<frmViewRecord>()->showModal();
        }
    } else {
        ui::msgBox(QStringLiteral("no Record(s)"));
    }
    // This runs after every result path, including an empty one, so `SelectionTarget` always names
    // the current target.
    SelectionTarget = ui::Forms::get<frmSpatial>()->Combo2->currentText();
}

} // namespace korvis::viewer
