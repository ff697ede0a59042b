#pragma once

#include <QString>

namespace korvis {

/// The reason a file operation failed, as a message tells it: the usual causes of a failed write in
/// plain words ("the disk is full"), any other error in the system's own words.
QString systemErrorText(int error);

} // namespace korvis
