#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

/// Fails a test that leaves the process's environment variables or current folder other than it
/// found them: the next test (or a developer running the binary whole) would work somewhere else.
class ProcessStateCheck : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        mEnvironment = QProcessEnvironment::systemEnvironment().toStringList();
        mEnvironment.sort();
        mFolder = QDir::currentPath();
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        environment.sort();
        if (environment != mEnvironment) {
            QStringList changed;
            for (const QString &entry : environment) {
                if (!mEnvironment.contains(entry))
                    changed << QStringLiteral("now ") + entry;
            }
            for (const QString &entry : mEnvironment) {
                if (!environment.contains(entry))
                    changed << QStringLiteral("was ") + entry;
            }
            ADD_FAILURE() << "the test left the environment changed: " << changed.join(QStringLiteral("; ")).toStdString();
        }
        if (QDir::currentPath() != mFolder)
            ADD_FAILURE() << "the test left the current folder at " << QDir::currentPath().toStdString() << ", not "
                          << mFolder.toStdString();
    }

    QStringList mEnvironment;
    QString mFolder;
};

} // namespace

// Every test binary runs headless: the offscreen platform unless the caller chose another.
int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateCheck);
    return RUN_ALL_TESTS();
}
