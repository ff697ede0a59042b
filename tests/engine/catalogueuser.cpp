// Another program on a shared database, driven by a test through its standard input and output.
//
//   catalogue_user hold FILE        opens FILE through the engine ("waiting" while a compaction holds
//                                   it, then "open"), then obeys lines: "write ID" adds a master row
//                                   with that catalogue id ("written"), "quit" closes and ends.
//   catalogue_user compact FILE COPY   compacts FILE in place; prints the outcome and the reason.
//
// Every failure prints "error: <message>" and ends with status 1.
#include "platform/engine/engine.h"
#include "platform/engine/filelock.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace korvis::engine;

namespace {

void say(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

int hold(const QString &file)
{
    FileUseLock::setWaitObserver([](const QString &) { say(QStringLiteral("waiting")); });
    auto db = DBEngine::OpenDatabase(file);
    say(QStringLiteral("open"));
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command.startsWith(QLatin1String("write "))) {
            db->Execute(QStringLiteral("INSERT INTO master (ciid, titl) VALUES ('%1', 'written by another program')")
                            .arg(command.mid(6)));
            say(QStringLiteral("written"));
        } else if (command == QLatin1String("quit")) {
            break;
        }
    }
    db->Close();
    return 0;
}

int compact(const QString &file, const QString &copy)
{
    const CompactionResult result = DBEngine::CompactInPlace(file, copy);
    const char *const names[] = {"Compacted", "InUse", "Skipped", "Failed"};
    say(QString::fromLatin1(names[int(result.outcome)]));
    say(result.reason);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    reportFileSizeLimitAsError();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("hold"))
            return hold(args[2]);
        if (args.size() == 4 && args[1] == QLatin1String("compact"))
            return compact(args[2], args[3]);
        say(QStringLiteral("error: usage: catalogue_user hold FILE | compact FILE COPY"));
    } catch (const EngineError &error) {
        say(QStringLiteral("error: ") + error.message());
    }
    return 1;
}
