/*
 * Checks that once shared::showLockWaitsWithHourglass is installed, an engine write blocked by a
 * second SQLite connection's exclusive transaction switches the recorded pointer to the hourglass
 * and back to the previous pointer. The local Forget guard clears the global lock-wait observer
 * when the test leaves, so the observer does not outlive it.
 */
#include "shared/lockwaitpointer.h"

#include "platform/engine/engine.h"
#include "platform/engine/lockwait.h"
#include "platform/ui/screen.h"
#include "tests/common/recordingservices.h"
#include "tests/common/testdir.h"

#include <QString>

#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace korvis {
namespace {

// While a write waits for another program's lock the pointer is the hourglass; when the wait ends
// it is what it was before.
TEST(LockWaitPointer, TheHourglassShowsWhileAWriteWaitsForAnotherProgram)
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    shared::showLockWaitsWithHourglass();
    struct Forget
    {
        // A destructor runs even when an ASSERT below returns early, so the observer is cleared on
        // every exit path.
        ~Forget() { engine::setLockWaitObserver(nullptr); }
    } forget;
    auto db = engine::DBEngine::CreateDatabase(QStringLiteral("test.mdb"));
    db->Execute(QStringLiteral("CREATE TABLE t (x TEXT)"));
    // Sets a known starting pointer; it is the first entry of the expected change list.
    services.screen.setMousePointer(ui::Pointer::Default);

    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open("test.mdb", &other), SQLITE_OK);
    // The exclusive lock is taken before the insert starts, so the insert has to wait on it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // After 300 ms the other connection rolls back and frees the lock. The insert can then only
    // succeed if the engine keeps waiting at least that long.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    EXPECT_NO_THROW(db->Execute(QStringLiteral("INSERT INTO t VALUES ('a')")));
    // Joins before closing, because the thread still uses `other`.
    release.join();
    sqlite3_close(other);
    // Expects three changes: the Default set above, the hourglass when the wait begins, and
    // Default again when it ends.
    EXPECT_EQ(services.screen.changes(), (std::vector<int>{ui::Pointer::Default, ui::Pointer::Hourglass, ui::Pointer::Default}));
    db->Close();
}

} // namespace
} // namespace korvis
