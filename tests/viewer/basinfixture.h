#pragma once

#include <QString>

namespace korvis::test {

/// Puts a copy of the sample basin (or one of its variants) into the current directory. Each
/// variant is written once per test run and copied from there.
void copySampleBasinHere(const QString &variant = QString());

/// Closes the catalogue if a test left it open and puts the viewer's globals back to their start.
void resetViewerState();

} // namespace korvis::test
