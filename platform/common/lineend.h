#pragma once

#include <QString>

namespace korvis {

/// The line end of the programs' texts: message boxes, printed records and the stored diagram
/// texts all break lines with CR LF, as the catalogue's memo fields hold them.
inline const QString kCrLf = QStringLiteral("\r\n");

} // namespace korvis
