/*
 * Lets a test replace the citation database with a fresh flowcharts.mdb in the current folder. The
 * new file holds the given flowtext rows, and FlowchartsDb is opened on it.
 */
#pragma once

#include "viewer/start/general.h"

#include "platform/engine/database.h"
#include "platform/engine/dbengine.h"

#include <QFile>
#include <QString>
#include <QVariant>

#include <vector>

namespace korvis::test {

/// One row of flowtext; an invalid QVariant is Null.
struct FlowtextRow
{
    QString linkid;
    int recordno;
    QVariant citation;
    QVariant annotation;
    QVariant keywords;
};

/// A small citation database in the current folder, opened into FlowchartsDb.
inline void writeFlowcharts(const std::vector<FlowtextRow> &rows)
{
    // Closes any open handle first, so the old file can be removed and created again.
    if (viewer::FlowchartsDb)
        viewer::FlowchartsDb->Close();
    QFile::remove(QStringLiteral("flowcharts.mdb"));
    auto db = engine::DBEngine::CreateDatabase(QStringLiteral("flowcharts.mdb"));
    db->Execute(QStringLiteral("CREATE TABLE flowtext (linkid TEXT(20), recordno LONG, citation MEMO, annotation MEMO, keywords MEMO)"));
    for (const FlowtextRow &row : rows) {
        // Bound values keep quotes in the text intact and carry the row's nulls.
        db->executeBound(QStringLiteral("INSERT INTO flowtext VALUES (?, ?, ?, ?, ?)"),
                         {row.linkid, row.recordno, row.citation, row.annotation, row.keywords});
    }
    // Closes the writing handle, then reopens the file, so FlowchartsDb reads the written rows
    // through its own handle.
    db->Close();
    viewer::FlowchartsDb = engine::DBEngine::OpenDatabase(QStringLiteral("flowcharts.mdb"));
}

} // namespace korvis::test
