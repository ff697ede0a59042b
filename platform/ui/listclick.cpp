/*
 * Wires a list's selection changes to a click handler that runs inside the error boundary.
 */
#include "platform/ui/listclick.h"

#include "platform/ui/errorboundary.h"

#include <QListWidget>

namespace korvis::ui {

void connectListClick(QListWidget *list, std::function<void()> handler)
{
    QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                     guarded([list, handler = std::move(handler)] {
                         // An emptied selection, as when the entries go, runs no handler.
                         if (!list->selectedItems().isEmpty())
                             handler();
                     }));
}

} // namespace korvis::ui
