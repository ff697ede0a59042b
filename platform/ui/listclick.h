#pragma once

#include <functional>

class QListWidget;

namespace korvis::ui {

/// Connects \a handler as the Click of \a list: it runs whenever the chosen entry changes, by
/// mouse, by keyboard or by code, and never when the list merely gets the focus (which makes an
/// entry current without choosing it) or loses its entries. The handler runs inside the error
/// boundary.
void connectListClick(QListWidget *list, std::function<void()> handler);

} // namespace korvis::ui
