#pragma once

#include <QString>

namespace korvis::viewer {

/// The diagram number a list key stands for: the key's first digit, ".", the remaining digits, read
/// as a single-precision number (31 → 3.1, 44 → 4.4, 310 → 3.10, which reads as 3.1).
float diagramNumberFromKey(int key);

/// The shortest decimal text that reads back as the same single-precision number, with "." as the
/// decimal mark whatever the locale (3.1f → "3.1", not "3.0999999").
QString diagramNumberText(float number);

} // namespace korvis::viewer
