// Another program on a shared database, driven by a test through its standard input and output.
//
//   catalogue_user hold FILE        opens FILE through the engine ("waiting" while a compaction holds
//                                   it, then "open"), then obeys lines: "write ID" adds a master row
//                                   with that catalogue id ("written"), "quit" closes and ends.
//   catalogue_user compact FILE COPY   compacts FILE in place; prints the outcome and the reason.
//   catalogue_user search FILE ROUNDS OFFSET   a viewer's session on the catalogue FILE: its working
//                                   tables, reference list and queries its own, as the viewer keeps
//                                   them; each round searches by place (a list of reference uniques
//                                   from the OFFSETth on) and by text, checks the selection holds
//                                   what was searched for, and prints "ok" at the end.
//   catalogue_user accept FILE UPDATEFILE ROUNDS TAG   the update program's Accept: each round adds
//                                   master row TAG<round> to FILE and row TAG<round> of `accepted`
//                                   to UPDATEFILE in one transaction; every third round then deletes
//                                   the previous round's rows from both. Prints "ok" at the end.
//   catalogue_user start FILE UPDATEFILE   opens FILE and attaches UPDATEFILE as the update program's
//                                   start does; prints "ok" and the row counts of master and accepted.
//
// Every failure prints "error: <message>" and ends with status 1.
#include "platform/engine/engine.h"
#include "platform/engine/filelock.h"

#include "platform/engine/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

using namespace korvis::engine;

namespace {

void say(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

int hold(const QString &file)
{
    FileUseLock::setWaitObserver([](const QString &) { say(QStringLiteral("waiting")); });
    auto db = DBEngine::OpenDatabase(file);
    say(QStringLiteral("open"));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command.startsWith(QLatin1String("write "))) {
            db->Execute(QStringLiteral("INSERT INTO master (ciid, titl) VALUES ('%1', 'written by another program')")
                            .arg(command.mid(6)));
            say(QStringLiteral("written"));
        } else if (command == QLatin1String("quit")) {
            break;
        }
    }
    db->Close();
    return 0;
}

QStringList column(Database &db, const QString &sql)
{
    QStringList out;
    auto rows = db.OpenRecordset(sql, dbOpenSnapshot);
    for (; !rows->EOF_(); rows->MoveNext())
        out << rows->Fields(0).Value().toString();
    out.sort();
    return out;
}

bool holdsTable(Database &db, const QString &name)
{
    return db.TableDefs().find(name) != nullptr;
}

int search(const QString &file, int rounds, int offset)
{
    auto db = DBEngine::OpenDatabase(file);
    db->setSessionTables({QStringLiteral("catseltable"), QStringLiteral("temptable"), QStringLiteral("tempshape")});
    db->setSessionQueries({QStringLiteral("qry1"), QStringLiteral("qry2"), QStringLiteral("qry3")});
    db->Execute(QStringLiteral("SELECT * INTO catseltable FROM master WHERE [ciid] = '0'"));
    db->CreateQueryDef(QStringLiteral("qry1"), QStringLiteral("SELECT DISTINCT [citid] FROM reference INNER JOIN tempshape "
                                                              "ON reference.[unique] = tempshape.[unique];"));
    db->CreateQueryDef(QStringLiteral("qry2"), QStringLiteral("SELECT master.* FROM master INNER JOIN qry1 ON qry1.[citid] = master.[ciid];"));
    QStringList uniques;
    {
        auto rows = db->OpenRecordset(QStringLiteral("SELECT [unique] FROM reference WHERE citid IN (SELECT ciid FROM master) "
                                                     "ORDER BY [unique]"),
                                      dbOpenSnapshot);
        for (int i = 0; !rows->EOF_() && uniques.size() < 5; rows->MoveNext(), ++i) {
            if (i >= offset)
                uniques << rows->Fields(0).Value().toString();
        }
    }
    if (uniques.isEmpty())
        throw EngineError(QStringLiteral("no references to search for"));
    const QStringList expected = column(*db, QStringLiteral("SELECT DISTINCT ciid FROM master WHERE ciid IN (SELECT citid FROM "
                                                            "reference WHERE [unique] IN (%1))")
                                                 .arg(uniques.join(QLatin1Char(','))));
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EngineError(QStringLiteral("no temporary folder: ") + folder.errorString());
    QFile list(folder.filePath(QStringLiteral("tempshape.txt")));
    if (!list.open(QIODevice::WriteOnly) || list.write("unique\r\n" + uniques.join(QStringLiteral("\r\n")).toLatin1() + "\r\n") < 0)
        throw EngineError(QStringLiteral("the list cannot be written"));
    list.close();
    for (int round = 0; round < rounds; ++round) {
        inTransaction(*db, [&] {
            if (holdsTable(*db, QStringLiteral("tempshape")))
                db->TableDefs().Delete(QStringLiteral("tempshape"));
            auto attached = db->CreateTableDef(QStringLiteral("tempshape"));
            attached->setConnect(QStringLiteral("Text;DATABASE=") + folder.path());
            attached->setSourceTableName(QStringLiteral("tempshape.txt"));
            db->TableDefs().Append(attached);
            db->Execute(QStringLiteral("DELETE * FROM catseltable"));
            db->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry2"));
        });
        if (column(*db, QStringLiteral("SELECT ciid FROM catseltable")) != expected)
            throw EngineError(QStringLiteral("the place search found other records"));
        const QString one = expected.at(round % expected.size());
        inTransaction(*db, [&] {
            if (db->QueryDefs().find(QStringLiteral("qry3")))
                db->QueryDefs().Delete(QStringLiteral("qry3"));
            db->CreateQueryDef(QStringLiteral("qry3"), QStringLiteral("SELECT * FROM master Where CiId = '%1'").arg(one));
            db->Execute(QStringLiteral("DELETE * FROM catseltable"));
            db->Execute(QStringLiteral("INSERT INTO catseltable SELECT * FROM qry3"));
        });
        if (column(*db, QStringLiteral("SELECT ciid FROM catseltable")) != QStringList{one})
            throw EngineError(QStringLiteral("the text query found other records"));
    }
    db->Close();
    say(QStringLiteral("ok"));
    return 0;
}

int accept(const QString &file, const QString &updateFile, int rounds, const QString &tag)
{
    auto db = DBEngine::OpenDatabase(file);
    const auto id = [&tag](int round) { return tag + QString::number(round); };
    for (int round = 0; round < rounds; ++round) {
        db->attach(updateFile, QStringLiteral("upd"));
        inWriteTransaction(*db, [&] {
            db->Execute(QStringLiteral("INSERT INTO master (ciid, titl) VALUES ('%1', 'accepted')").arg(id(round)));
            db->Execute(QStringLiteral("INSERT INTO upd.accepted (ciid) VALUES ('%1')").arg(id(round)));
        });
        if (round % 3 == 2) {
            inWriteTransaction(*db, [&] {
                db->Execute(QStringLiteral("DELETE FROM master WHERE ciid = '%1'").arg(id(round - 1)));
                db->Execute(QStringLiteral("DELETE FROM upd.accepted WHERE ciid = '%1'").arg(id(round - 1)));
            });
        }
        db->detach(QStringLiteral("upd"));
    }
    db->Close();
    say(QStringLiteral("ok"));
    return 0;
}

int start(const QString &file, const QString &updateFile)
{
    auto db = DBEngine::OpenDatabase(file);
    db->attach(updateFile, QStringLiteral("upd"));
    const QStringList counts{column(*db, QStringLiteral("SELECT count(*) FROM master")).value(0),
                             column(*db, QStringLiteral("SELECT count(*) FROM upd.accepted")).value(0)};
    db->Close();
    say(QStringLiteral("ok ") + counts.join(QLatin1Char(' ')));
    return 0;
}

int compact(const QString &file, const QString &copy)
{
    const CompactionResult result = DBEngine::CompactInPlace(file, copy);
    const char *const names[] = {"Compacted", "InUse", "Skipped", "Failed"};
    say(QString::fromLatin1(names[int(result.outcome)]));
    say(result.reason);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    reportFileSizeLimitAsError();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("hold"))
            return hold(args[2]);
        if (args.size() == 4 && args[1] == QLatin1String("compact"))
            return compact(args[2], args[3]);
        if (args.size() == 5 && args[1] == QLatin1String("search"))
            return search(args[2], args[3].toInt(), args[4].toInt());
        if (args.size() == 6 && args[1] == QLatin1String("accept"))
            return accept(args[2], args[3], args[4].toInt(), args[5]);
        if (args.size() == 4 && args[1] == QLatin1String("start"))
            return start(args[2], args[3]);
        say(QStringLiteral("error: usage: catalogue_user hold FILE | compact FILE COPY | search FILE ROUNDS OFFSET | "
                           "accept FILE UPDATEFILE ROUNDS TAG | start FILE UPDATEFILE"));
    } catch (const EngineError &error) {
        say(QStringLiteral("error: ") + error.message());
    }
    return 1;
}
