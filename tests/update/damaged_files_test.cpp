// Every database and data-set file the update program reads at its start, damaged: a message
// names the file and the program ends cleanly or goes on; the databases are never written over.
#include "tests/common/filedamage.h"
#include "tests/common/testdir.h"
#include "tests/update/updatebasin.h"

#include "platform/ui/errorboundary.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "update/start/general.h"
#include "update/start/updatefiles.h"
#include "update/workspace/frmspatial.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace korvis;
using test::Damage;

namespace {

// Each parameter is the file name, in the sample basin, that gets damaged.
class DamagedFileAtUpdateStart : public ::testing::TestWithParam<const char *>
{};

TEST_P(DamagedFileAtUpdateStart, IsNamedAndTheStartEndsCleanlyOrGoesOn)
{
    const QString file = QString::fromLatin1(GetParam());
    // Databases are named in messages by their full file name; data-set files by the name before
    // the extension, so georef.shp is looked for as "georef".
    const bool database = file.endsWith(QLatin1String(".mdb")) || file.endsWith(QLatin1String(".mdw"));
    const QString namedAs = database ? file : QFileInfo(file).completeBaseName();
    for (const Damage damage : {Damage::Zeroed, Damage::Truncated, Damage::PageFlipped, Damage::Schema}) {
        // Schema damage applies only to database files.
        if (!database && damage == Damage::Schema)
            continue;
        SCOPED_TRACE(file.toStdString() + " " + test::damageName(damage));
        test::ScopedTestDir dir;
        ui::RecordingServices services;
        // Each kind of damage starts from a fresh copy of the sample basin in a new current
        // directory.
        test::copySampleBasinHere();
        ASSERT_TRUE(test::damageFile(file, damage));
        const QByteArray catalogueBefore = test::fileDigest(update::kCatalogueFile);
        const QByteArray updateBefore = test::fileDigest(update::kUpdateFile);

        // A start that fails or ends the program must end it with a non-zero exit code.
        const bool started = ui::runGuarded([] { update::Main(); });
        const QStringList messages = services.messages.texts();
        if (!started || services.end.hasEnded()) {
            EXPECT_NE(services.end.exitCode(), 0);
        }
        bool named = false;
        for (const QString &m : messages)
            named = named || m.contains(namedAs);
        if (file == QLatin1String("flowcharts.mdb")) {
            // Damage to flowcharts.mdb must neither stop the start nor end the program.
            EXPECT_TRUE(started && !services.end.hasEnded()) << messages.join(" | ").toStdString();
        } else if (damage != Damage::PageFlipped || !messages.isEmpty() || !started || services.end.hasEnded()) {
            EXPECT_TRUE(named) << messages.join(" | ").toStdString(); // a page never read may pass unseen
        }
        // Clears the update program's state and its forms, so the next kind of damage starts
        // afresh.
        test::resetUpdateState();
        ui::Forms::discardAll();
        // A damaged database is left exactly as it was found.
        if (file == update::kCatalogueFile) {
            EXPECT_EQ(test::fileDigest(update::kCatalogueFile), catalogueBefore);
        }
        if (file == update::kUpdateFile) {
            EXPECT_EQ(test::fileDigest(update::kUpdateFile), updateBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BasinFiles, DamagedFileAtUpdateStart,
                         ::testing::Values("zoa-kel database - secure.mdb", "update.mdb", "zoa-wkg.mdw", "flowcharts.mdb",
                                           "georef.shp", "georef.shx", "georef.dbf", "upd_georef.shp", "upd_georef.shx",
                                           "upd_georef.dbf", "lakes.shx"),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param);
                             // Characters other than letters and digits become underscores, giving
                             // parameter names gtest accepts.
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return name.toStdString();
                         });

TEST(DamagedFilesInUpdateUse, ADataSetTableDamagedUnderTheRunningProgramIsNamedAndItGoesOn)
{
    for (const Damage damage : {Damage::Zeroed, Damage::Truncated}) {
        SCOPED_TRACE(test::damageName(damage));
        test::ScopedTestDir dir;
        ui::RecordingServices services;
        test::copySampleBasinHere();
        // The program first starts on an undamaged basin; only then is the table damaged.
        ASSERT_TRUE(ui::runGuarded([] { update::Main(); }));
        ASSERT_TRUE(test::damageFile(QStringLiteral("georef.dbf"), damage));
        // Start-up messages are cleared, so only the message caused by the damage is counted.
        services.messages.clear();

        // Another category: its references are read from the data set's table again.
        ui::runGuarded([] { ui::Forms::get<update::frmSpatial>()->setCatListIndex(1); });
        EXPECT_FALSE(services.end.hasEnded());
        ASSERT_EQ(services.messages.texts().size(), 1);
        EXPECT_TRUE(services.messages.texts()[0].contains(QStringLiteral("georef.dbf"))) << services.messages.texts()[0].toStdString();
        test::resetUpdateState();
        ui::Forms::discardAll();
    }
}

} // namespace
