#pragma once

#include <QApplication>

#include <functional>

namespace korvis::ui {

/**
 * The application object of the programs. Every event handler runs inside the error boundary:
 * an error escaping a handler shows its message and ends the program instead of crashing it.
 */
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    /// Runs the program's start-up procedure \a startUp inside the boundary, then the event loop
    /// until the program ends. Returns the exit code. When the start-up ended the program, or left
    /// no window shown, the event loop is not entered.
    int run(const std::function<void()> &startUp);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace korvis::ui
