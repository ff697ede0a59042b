// One program's start on the basin in the current folder, for tests that start programs together.
//
//   program_start viewer|update   makes the program's main window, prints "ready", waits for a line
//                                 on its standard input (so that several helpers begin at one
//                                 moment), runs the program's database start-up as the window's
//                                 load does, and prints "ok" and then each change it made to the
//                                 catalogue's stored objects, one a line.
//
// A failure prints "error: <message>" and ends with status 1.
#include "platform/engine/database.h"
#include "platform/engine/engineerror.h"
#include "tests/common/recordingservices.h"
#include "update/start/general.h"
#include "update/workspace/frmspatial.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QApplication>

#include <iostream>
#include <memory>
#include <string>

using namespace korvis;

namespace {

void say(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

/// The statements of the log that change what the catalogue stores, as a start makes them.
bool changesTheFile(const QString &statement)
{
    return statement.startsWith(QLatin1String("Indexes.")) || statement.startsWith(QLatin1String("TableDef.Name"))
           || statement == QLatin1String("TableDefs.Append shape");
}

template <class Window>
std::shared_ptr<engine::Database> start(std::shared_ptr<engine::Database> &catalogue)
{
    Window window;
    say(QStringLiteral("ready"));
    std::string go;
    std::getline(std::cin, go);
    window.initialize_db();
    return catalogue;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::RecordingServices services;
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        std::shared_ptr<engine::Database> db;
        if (program == QLatin1String("viewer"))
            db = start<viewer::frmSpatial>(viewer::CatalogueDb);
        else if (program == QLatin1String("update"))
            db = start<update::frmSpatial>(update::CatalogueDb);
        else
            throw engine::EngineError(QStringLiteral("no such program: ") + program);
        say(QStringLiteral("ok"));
        for (const QString &statement : db->statementLog().originalStatements()) {
            if (changesTheFile(statement))
                say(statement);
        }
        for (const auto &open : {viewer::CatalogueDb, update::CatalogueDb, update::UpdateDb}) {
            if (open && open->isOpen())
                open->Close();
        }
    } catch (const engine::EngineError &error) {
        say(QStringLiteral("error: ") + error.message());
        return 1;
    }
    return 0;
}
