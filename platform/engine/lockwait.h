#pragma once

#include <functional>

namespace korvis::engine {

/// Waiting for another program's lock on a database file.
///
/// A statement that finds a file locked by another program's write (or a reader the write waits
/// for) waits for it rather than failing at once, up to lockWaitLimitMs() in all; only then does
/// it fail with "The database file "…" is in use by another program: …". The wait sleeps in short,
/// growing steps; the observer is told when a statement begins to wait and when the wait ends,
/// either way, so a program can show that it is busy meanwhile.
void setLockWaitObserver(std::function<void(bool waiting)> observer);
/// The longest a statement waits, in milliseconds (8 seconds unless set).
int lockWaitLimitMs();
/// Sets the longest wait; for tests that need a quick refusal.
void setLockWaitLimitMs(int milliseconds);

} // namespace korvis::engine
