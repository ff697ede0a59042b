// The update program's "Create New Reference" (the dialog's OK) and "Delete Selected Reference",
// each from the press of the button until the program is idle again, in the program's window on
// copies of the sample basins scripts/bench writes (KORVIS_BENCH_BASINS/scaleN; a scale without its
// folder is skipped).
//
// One session per scale and round: the program started on a fresh copy, then ten creates and ten
// deletes of the references just made. The scales take turns, round after round, so that a slow
// moment of the machine falls on all of them. Each benchmark reports medians over the rounds: its
// real_time of the sixth to the tenth operation of a session (each change waits for flushes to the
// disk, whose time varies more than the rest), counters "tenth_ms" of the tenth alone and
// "first_ms" of the first. Beside
// them the same change stored directly in the layers (storeReference / deleteReference alone,
// counter "store_ms"), timed in the same sessions.

#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "tests/common/scriptedtracker.h"
#include "update/start/general.h"
#include "update/workspace/frmspatial.h"
#include "update/workspace/frmspatialrefinput.h"
#include "update/workspace/spatialrefs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unistd.h>

using namespace korvis;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOperations = 10;
constexpr int kRounds = 5;
const int kScales[] = {1, 4, 12};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString basinFolder(int scale)
{
    const QString basins = qEnvironmentVariable("KORVIS_BENCH_BASINS");
    const QString folder = QDir(basins).filePath(QStringLiteral("scale%1").arg(scale));
    return !basins.isEmpty() && QFile::exists(folder + QStringLiteral("/georef.shp")) ? folder : QString();
}

/// Until the program is idle: every posted event handled, the windows painted, closed windows
/// deleted.
void untilIdle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ui::Forms::deleteUnloaded();
}

/// The update program started on a fresh copy of a basin.
struct Session
{
    QTemporaryDir dir;
    QString previousFolder = QDir::currentPath();
    std::unique_ptr<ui::RecordingServices> services = std::make_unique<ui::RecordingServices>();
    update::frmSpatial *w = nullptr;
    map::ScriptedTracker *tracker = nullptr;

    explicit Session(const QString &basin)
    {
        QDirIterator files(basin, QDir::Files);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString to = dir.filePath(files.fileName());
            if (!QFile::copy(from, to))
                throw std::runtime_error("cannot copy " + from.toStdString());
            // On the disk before the session starts: the copy's writing back would otherwise slow
            // the flushes of the changes timed next, the more the larger the basin.
            QFile copy(to);
            if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
                throw std::runtime_error("cannot flush " + to.toStdString());
        }
        QDir::setCurrent(dir.path());
        update::Main();
        w = ui::Forms::get<update::frmSpatial>();
        auto scripted = std::make_unique<map::ScriptedTracker>();
        tracker = scripted.get();
        w->Map1->setTracker(std::move(scripted));
        w->Map1->setFlashInterval(0);
        untilIdle();
    }
    ~Session()
    {
        for (const auto &db : {update::CatalogueDb, update::UpdateDb}) {
            if (db && db->isOpen())
                db->Close();
        }
        update::resetGlobals();
        services.reset();
        QDir::setCurrent(previousFolder);
    }

    /// A square of 500 map units, the nth of a row across the middle of the map.
    map::Polygon square(int n) const
    {
        const map::Point c = w->Map1->FullExtent().center();
        const double x = c.X() + 700.0 * n, y = c.Y();
        return map::Polygon(QPolygonF{{x, y}, {x + 500, y}, {x + 500, y + 500}, {x, y + 500}});
    }

    /// The reference drawn with the polygon tool and named in the dialog; the seconds from the
    /// press of OK until idle.
    double create(int n)
    {
        w->toolbarButton(QStringLiteral("Polygons"))->trigger();
        tracker->queuePolygon(square(n));
        w->Map1_MouseDown(1, 0, 10, 10);
        w->CMDNewRef->click();
        auto *input = ui::Forms::get<update::frmSpatialRefInput>();
        input->Combo1->setCurrentIndex(0);
        input->Text1->setText(QStringLiteral("Bench %1").arg(n));
        untilIdle();
        const auto start = Clock::now();
        input->CMDOK->click();
        untilIdle();
        const double ms = millisecondsSince(start);
        if (ui::Forms::isLoaded<update::frmSpatialRefInput>())
            throw std::runtime_error("the reference was not stored: " + services->messages.texts().join(u'|').toStdString());
        return ms;
    }

    /// The reference shown in the first category's list, answered Yes; the seconds from the press
    /// of Delete until idle.
    double remove(int n)
    {
        w->setCatListIndex(0);
        const QString link = QStringLiteral("BENCH %1_1").arg(n);
        const auto items = w->ENT_lst->findItems(link, Qt::MatchExactly);
        if (items.isEmpty())
            throw std::runtime_error("no reference " + link.toStdString() + " to delete");
        w->ENT_lst->setCurrentItem(items.first());
        w->ENT_lst_Click();
        untilIdle();
        services->messages.clear();
        services->messages.answerNext(ui::MsgBoxResult::Yes);
        const auto start = Clock::now();
        w->CMDDelRef->click();
        untilIdle();
        const double ms = millisecondsSince(start);
        if (services->messages.texts().size() != 1 || !w->ENT_lst->findItems(link, Qt::MatchExactly).isEmpty())
            throw std::runtime_error("the reference was not deleted: " + services->messages.texts().join(u'|').toStdString());
        return ms;
    }

    /// The same create and delete stored directly in both layers; the milliseconds of both.
    double storeDirectly(int n)
    {
        const map::Shape polygon(square(n));
        const QString link = QStringLiteral("DIRECT %1_1").arg(n);
        const auto start = Clock::now();
        const QString stored = update::storeReference(*update::GeorefLayer, *update::UpdGeorefLayer, polygon, link,
                                                      900000000 + n);
        map::FeatureSetPtr shown = update::GeorefLayer->SearchExpression(QStringLiteral("LINK = '") + link + QStringLiteral("'"));
        const QString deleted = stored.isEmpty() ? update::deleteReference(shown, *update::UpdGeorefLayer) : stored;
        const double ms = millisecondsSince(start);
        if (!deleted.isEmpty())
            throw std::runtime_error(deleted.toStdString());
        return ms;
    }
};

/// One kind of operation's times: the session's first, its later half and its last.
struct Series
{
    std::vector<double> first, later, tenth;

    void add(int n, double ms)
    {
        if (n == 1)
            first.push_back(ms);
        if (n > kOperations / 2)
            later.push_back(ms);
        if (n == kOperations)
            tenth.push_back(ms);
    }
};

struct Figures
{
    Series create, remove;
    std::vector<double> store;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Every scale's figures, measured once in rounds that take turns over the scales.
const std::map<int, Figures> &figures(std::string &error)
{
    static std::map<int, Figures> measured;
    static std::string failed;
    static bool done = false;
    if (!done) {
        done = true;
        try {
            for (int round = 0; round < kRounds; ++round) {
                for (int scale : kScales) {
                    const QString basin = basinFolder(scale);
                    if (basin.isEmpty())
                        continue;
                    Figures &f = measured[scale];
                    Session session(basin);
                    for (int n = 1; n <= kOperations; ++n) {
                        f.create.add(n, session.create(n));
                        f.store.push_back(session.storeDirectly(n));
                    }
                    for (int n = 1; n <= kOperations; ++n)
                        f.remove.add(n, session.remove(n));
                }
            }
        } catch (const std::exception &e) {
            failed = e.what();
        }
    }
    error = failed;
    return measured;
}

void report(benchmark::State &state, bool creating)
{
    std::string error;
    const auto &all = figures(error);
    const auto found = all.find(int(state.range(0)));
    if (!error.empty() || found == all.end()) {
        state.SkipWithError(error.empty() ? "no basin of this scale in KORVIS_BENCH_BASINS" : error.c_str());
        return;
    }
    const Figures &f = found->second;
    const double later = median((creating ? f.create : f.remove).later);
    for (auto _ : state)
        state.SetIterationTime(later / 1e3);
    state.counters["tenth_ms"] = median((creating ? f.create : f.remove).tenth);
    state.counters["first_ms"] = median((creating ? f.create : f.remove).first);
    state.counters["store_ms"] = median(f.store);
    state.counters["rounds"] = double(f.store.size() / kOperations);
}

void BM_CreateButton(benchmark::State &state)
{
    report(state, true);
}

void BM_DeleteButton(benchmark::State &state)
{
    report(state, false);
}

} // namespace

BENCHMARK(BM_CreateButton)->Arg(1)->Arg(4)->Arg(12)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteButton)->Arg(1)->Arg(4)->Arg(12)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
