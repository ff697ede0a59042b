#pragma once

#include <QString>

namespace korvis {

/// The line end of texts shown, printed and stored: message boxes, printed records and stored texts
/// all break lines with CR LF, as the memo fields of the databases hold them.
inline const QString kCrLf = QStringLiteral("\r\n");

} // namespace korvis
