#pragma once

#include "platform/ui/form.h"

#include <QImage>
#include <QList>
#include <QStringList>

class QListWidget;

namespace korvis::viewer {

/// The legend: the map's 31 layers in layer order, each with a picture of its map symbol.
class frmLegend : public ui::Form
{
    Q_OBJECT

public:
    frmLegend();

    /// The list view, shown with large icons.
    QListWidget *ListView1 = nullptr;
    /// The 31 pictures; picture k (from 1) shows the symbol of layer k - 1.
    QList<QImage> ImageList1;
    /// The list view's column headers (seen only in a report view).
    QStringList ColumnHeaders;

protected:
    void Form_Load() override;
};

} // namespace korvis::viewer
