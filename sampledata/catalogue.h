#pragma once

#include "sampledata/basin.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace korvis::sampledata {

/// A column of a database table with its type in the engine's dialect ("TEXT(255)", "MEMO",
/// "LONG", "DOUBLE", "DATETIME", "YESNO").
struct ColumnSpec
{
    QString name;
    QString type;
};

/// A table to write: its columns in order and its rows (Null is an invalid QVariant).
struct TableSpec
{
    QString name;
    std::vector<ColumnSpec> columns;
    std::vector<QVariantList> rows;

    int column(const QString &name) const;
};

struct IndexSpec
{
    QString table;
    QString name;
    QString field;
    bool unique = false;
};

/// The content of one database file.
struct DatabaseSpec
{
    std::vector<TableSpec> tables;
    std::vector<IndexSpec> indexes;

    TableSpec *table(const QString &name);
    const TableSpec *table(const QString &name) const;
};

/// The three databases of the basin: the catalogue, the (empty) update database and the diagram
/// citations.
struct CatalogueData
{
    DatabaseSpec catalogue;
    DatabaseSpec update;
    DatabaseSpec flowcharts;
};

/// The old name under which the document types are delivered; the viewer's first start renames it.
inline const QString kOldDocumentTypeTable = QStringLiteral("Entity type Lookup Tables");
inline const QString kDocumentTypeTable = QStringLiteral("DocumentTypeTable");

/// The fourteen diagrams: their number text as it stands in the link ids, and the indexes of
/// their link buttons that are shown (hidden buttons have no citations).
struct DiagramLinks
{
    QString number;
    int buttons;
    std::vector<int> hidden;
};
const std::vector<DiagramLinks> &diagramLinks();

/// Makes the catalogue (records of the five themes about the basin, their spatial references,
/// contacts, document types, study details, keywords) and the diagram citations.
CatalogueData generateCatalogue(const Basin &basin, const BasinSize &size);

} // namespace korvis::sampledata
