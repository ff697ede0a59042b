#pragma once

// What the value picker and the two new-row dialogs hand back to the entry form's pickers.
// Globals of the program's module, kept here beside the windows that use them.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace korvis::update {

/// The picked row's text, an address id, or the picked keywords joined by "/".
inline QString PickedValue;
/// The picked or newly created document-type code; valid only while `PickedCodeChosen` is set.
inline std::int32_t PickedCode = 0;
/// Whether a document-type code was picked or created in the current showing of the picker.
inline bool PickedCodeChosen = false;
/// The id of each row of the picker's list, at the position where the list shows the row (the
/// ids' own text, so an id is handed back exactly as stored).
inline QStringList PickListIds;

/// Puts the picker results back to their start values.
void resetPickResults();

} // namespace korvis::update
