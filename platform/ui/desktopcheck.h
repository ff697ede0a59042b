#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace korvis::ui {

/// The window checks the program lends the desktop check (`windowProblems` of captionfit.h).
using WindowProblemsFunction = QStringList (*)(const QWidget &);
/// The desktop check's entry: starts running the check script beside the program's start-up.
using DesktopCheckEntry = void (*)(const QString &script, WindowProblemsFunction windowProblems);
inline constexpr char kDesktopCheckEntry[] = "korvisStartDesktopCheck";
/// The desktop check's library, beside the program (built with the tests, not part of the programs).
inline constexpr char kDesktopCheckLibrary[] = "korvis_desktopcheck";

/**
 * The desktop check drives a program with real X input on a real display (tests/desktop). It is a
 * library of its own, loaded from the program's folder only when the environment variable
 * KORVIS_DESKTOP_CHECK names a check script. Nothing happens without the variable; with it, false
 * and `error` saying why when the check cannot start.
 */
bool startDesktopCheckFromEnvironment(QString &error);

} // namespace korvis::ui
