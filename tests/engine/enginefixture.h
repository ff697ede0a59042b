/*
 * Gives each test a new database "test.mdb" that is closed again afterwards, a helper that turns a
 * recordset into one text line per row so results compare as plain string lists, and a function
 * that fills a database with a small multi-table sample catalogue in one transaction. A QString
 * printer makes gtest show failing strings as quoted text. Tests use db directly, or call
 * writeSampleCatalogue(*db) first and then check query results with rows().
 */
#pragma once

#include "platform/engine/dialectfunctions.h"
#include "platform/engine/engine.h"
#include "tests/common/testdir.h"

#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

// Sits in Qt's namespace (empty unless Qt is built inside one) so that argument-dependent lookup
// finds it when gtest prints a QString.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace korvis::engine::test {

/// A fresh folder with a new database file "test.mdb" opened without an account.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override { db = DBEngine::CreateDatabase(QStringLiteral("test.mdb")); }
    void TearDown() override
    {
        // db can be null if creation produced nothing, so Close is only called on a live database.
        if (db)
            db->Close();
    }

    /// Every row of a query as text ("a|b|<null>"), in the order the engine returns them.
    QStringList rows(const QString &sql, int type = dbOpenSnapshot)
    {
        // Defaults to a snapshot recordset; the result is flattened by rowsOf.
        return rowsOf(db->OpenRecordset(sql, type));
    }

    static QStringList rowsOf(const std::shared_ptr<Recordset> &rs)
    {
        QStringList out;
        // An empty result returns an empty list without calling MoveFirst on a recordset that has
        // no rows.
        if (rs->EOF_())
            return out;
        // Rewinds first, so a cursor that was already moved still yields every row from the start.
        rs->MoveFirst();
        while (!rs->EOF_()) {
            QStringList cells;
            for (int i = 0; i < rs->fieldCount(); ++i) {
                const QVariant v = rs->Fields(i).Value();
                // An invalid QVariant stands for SQL Null, so ('2', 'Bob', Null, '2 Lake Rd')
                // becomes "2|Bob|<null>|2 Lake Rd", while an empty string gives an empty cell.
                cells << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
            }
            out << cells.join(QLatin1Char('|'));
            rs->MoveNext();
        }
        return out;
    }

    // Declared ahead of db, so it is constructed first and destroyed last, outliving the database
    // it holds.
    korvis::test::ScopedTestDir dir;
    std::shared_ptr<Database> db;
};

} // namespace korvis::engine::test

namespace korvis::engine::test {

/// A small catalogue with the tables the programs read, written through the dialect itself.
inline void writeSampleCatalogue(Database &db)
{
    // Every statement below runs inside this one transaction and becomes durable only at
    // CommitTrans.
    db.BeginTrans();
    // In the INSERTs the column named unique is written as [unique]. The rows mix letter case in
    // keys ('Smith'/'smith', 'S00003'/'s00003'), Nulls, an empty Abst, a doubled quote and
    // non-ASCII text.
    const QStringList statements = {
        "CREATE TABLE master (Auth TEXT(255), AuRo TEXT(255), Affl TEXT(255), Titl MEMO, CiId TEXT(10), "
        "MdDt DATETIME, Cons TEXT(255), Titlj MEMO, Edition TEXT(255), PlPu TEXT(255), Publ TEXT(255), "
        "Date TEXT(50), Copy TEXT(255), VoID TEXT(255), IsID TEXT(255), Loc TEXT(255), Size TEXT(255), "
        "Scal TEXT(255), SrTi TEXT(255), DcTy LONG, CoPh TEXT(255), Aval TEXT(255), AdWk TEXT(10), Note MEMO, "
        "Abst MEMO, Desc MEMO)",
        "INSERT INTO master (Auth, Titl, CiId, MdDt, Date, DcTy, AdWk, Abst, Note, Desc) VALUES "
        "('Smith', 'The Tarrow river survey', 'B00001', '1998-07-04', '1991', 3, '1', 'Fish of the River', Null, 'fish')",
        "INSERT INTO master (Auth, Titl, CiId, MdDt, Date, DcTy, AdWk, Abst, Note, Desc) VALUES "
        "('smith', 'Lake levels', 'b00002', '1999-01-02', '1992', 1, '2', 'Lake study', 'a note', 'lakes')",
        "INSERT INTO master (Auth, Titl, CiId, MdDt, Date, DcTy, AdWk, Abst, Note, Desc) VALUES "
        "('Jones', 'Geology of the basin', 'G00001', '1999-01-03', '1985', 2, '1', Null, Null, 'rocks')",
        "INSERT INTO master (Auth, Titl, CiId, MdDt, Date, DcTy, AdWk, Abst, Note, Desc) VALUES "
        "('O''Brien', 'Riverbank erosion', 'S00003', '1999-01-04', '1990', 3, Null, 'Erosion on the riverbank', Null, 'soil')",
        "INSERT INTO master (Auth, Titl, CiId, MdDt, Date, DcTy, AdWk, Abst, Note, Desc) VALUES "
        "('Zoë', 'Café notes 100%', 'T00007', '2001-05-06', '2001', Null, '3', '', Null, 'elders')",
        "CREATE TABLE reference (citid TEXT(10), unique LONG, PlaceTypeCode TEXT(100))",
        "INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('B00001', 10, 'Rivers: TARROW')",
        "INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('b00002', 11, 'Lakes: NORTH ARM')",
        "INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('G00001', 10, 'Rivers: TARROW')",
        "INSERT INTO reference (citid, [unique], PlaceTypeCode) VALUES ('s00003', 12, 'Townships: X')",
        "CREATE TABLE addsort (con_id TEXT(10), cont_pe TEXT(50), cont_or TEXT(50), address TEXT(100))",
        "INSERT INTO addsort VALUES ('1', 'Ann', 'River Board', '1 Main St')",
        "INSERT INTO addsort VALUES ('2', 'Bob', Null, '2 Lake Rd')",
        "CREATE TABLE DocumentTypeTable (code LONG, EntityType TEXT(50), Description TEXT(100))",
        "INSERT INTO DocumentTypeTable VALUES (1, 'Report', 'Technical report')",
        "INSERT INTO DocumentTypeTable VALUES (2, 'Map', Null)",
        "INSERT INTO DocumentTypeTable VALUES (3, 'Book', 'Book')",
        "CREATE TABLE StudyDetail (CitId TEXT(10), Notes MEMO)",
        "INSERT INTO StudyDetail VALUES ('S00003', 'Sampled twice')",
        "CREATE TABLE flowtext (linkid TEXT(10), recordno LONG, citation MEMO)",
        "INSERT INTO flowtext VALUES ('L1', 1, 'First citation')",
        "INSERT INTO flowtext VALUES ('L1', 2, 'Second citation')",
        "INSERT INTO flowtext VALUES ('L2', 3, 'Other')",
        "CREATE TABLE georef (link TEXT(50), unique LONG, AREA DOUBLE)",
        "INSERT INTO georef VALUES ('NORTH ARM_6', 11, 5.5)",
        "INSERT INTO georef VALUES ('TARROW_7', 10, 100)",
        "INSERT INTO georef VALUES ('LAKE_2_17', 13, 2)",
        "INSERT INTO georef VALUES ('A_17', 14, 3)",
        "INSERT INTO georef VALUES ('B_7', 15, 4)",
        "INSERT INTO georef VALUES ('C_1', 16, 4)",
        "INSERT INTO georef VALUES ('D_11', 17, 4)",
        "CREATE TABLE keywords (keywords TEXT(255))",
        "INSERT INTO keywords VALUES ('fish')",
    };
    // Runs in list order, so each CREATE TABLE comes before the INSERTs into that table.
    for (const QString &sql : statements)
        db.Execute(sql);
    db.CommitTrans();
}

} // namespace korvis::engine::test
