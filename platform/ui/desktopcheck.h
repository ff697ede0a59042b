#pragma once

namespace korvis::ui {

/**
 * The desktop check: when the environment variable KORVIS_DESKTOP_CHECK names a script, the
 * program runs it alongside its own start-up, on a real display, with real input events. The
 * script is a list of steps, one a line (`#` starts a comment):
 *
 *   report FILE              where the outcome goes: a line per window shown or opened and per
 *                            problem, "DONE" at the end
 *   wait WINDOW              until the window is shown and framed
 *   gone WINDOW              until the window is no longer shown
 *   check                    every shown window: frame on the screen, controls inside, captions
 *                            whole, no masked box showing its prompts while not being edited
 *   shot WINDOW FILE         a picture of the window with its frame (PNG)
 *   walk WINDOW [NAME...]    presses each enabled button and toolbar button of the window except
 *                            the named ones, checks the windows that open and closes them again
 *   click WINDOW CONTROL [X Y [right]]
 *                            a real mouse click at the middle of the control, or at the fractions X
 *                            and Y (0 to 1) of its width and height; "right" clicks the right button.
 *                            A button without a name answers to its caption ("Yes" in a message box).
 *                            The next step waits until the click has reached the program
 *   key WINDOW KEY           a real key press (an X key name such as Escape, Down, Return) in the window
 *   closebox WINDOW          a real click on the close box of the window's frame
 *
 * Every wait is bounded; a wait that runs out reports what is shown and ends the program.
 */
void startDesktopCheckFromEnvironment();

} // namespace korvis::ui
