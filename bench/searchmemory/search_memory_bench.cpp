// The viewer's memory after a catalogue spatial search over the whole basin, against its memory
// once started: the resident size after the main window's start, the peak during the first search
// (the peak is reset once the start is done, through /proc/self/clear_refs) and the peak over six
// more searches, as a session goes on. The search runs from the press of "Execute Spatial Search"
// to the single-record browser (the modal host is scripted), offscreen.
//
// KORVIS_BENCH_SCALE sets the basin's scale (default 1); the viewer's windows and catalogue are one
// per process, so each scale is a run of its own. The basin is copied from
// KORVIS_BENCH_BASINS/scaleN when scripts/bench wrote it there, else written here first.

#include "bench/common/basinfolder.h"
#include "platform/map/layer.h"
#include "platform/map/mapcontrol.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "sampledata/samplebasin.h"
#include "shared/frmsplash.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <stdexcept>

using namespace korvis;

namespace {

constexpr int kBasinLayer = 26;

int benchScale()
{
    const char *text = std::getenv("KORVIS_BENCH_SCALE");
    return text ? std::max(1, std::atoi(text)) : 1;
}

/// A figure of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMegabytes(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        throw std::runtime_error("cannot reset the peak resident size");
}

/// The viewer's main window started on a basin, with its resident size measured then.
struct Basin
{
    QTemporaryDir dir;
    ui::RecordingServices services;
    viewer::frmSpatial *spatial = nullptr;
    double startMegabytes = 0;

    explicit Basin(int scale)
    {
        if (bench::provideBasin(dir.path(), scale))
            malloc_trim(0); // the writer's memory is no part of the viewer's
        QDir::setCurrent(dir.path());
        ui::Forms::get<shared::frmSplash>();
        spatial = ui::Forms::get<viewer::frmSpatial>();
        ui::Forms::unload<shared::frmSplash>();
        spatial->Map1->setFlashInterval(0);
        QApplication::processEvents();
        startMegabytes = statusMegabytes("VmRSS");
    }

    void search()
    {
        const map::Rectangle r = *spatial->GetRecordsetBounds(spatial->Map1->Layers().Item(kBasinLayer)->SearchExpression(QString()));
        spatial->setCombo2ListIndex(0);
        viewer::PickedFeatures.reset();
        viewer::PickedShape = map::Shape(r);
        spatial->SearchExtent = r;
        spatial->setList1ListIndex(0);
        services.messages.clear();
        services.modal.expect<viewer::frmBrowser>([](viewer::frmBrowser &) {});
        spatial->CMDspatial_Click();
    }
};

void BM_WholeBasinSearchMemory(benchmark::State &state)
{
    static Basin basin(benchScale());
    double first = 0;
    double seventh = 0;
    for (auto _ : state) {
        resetPeak();
        basin.search();
        first = statusMegabytes("VmHWM");
        for (int i = 0; i < 6; ++i)
            basin.search();
        seventh = statusMegabytes("VmHWM");
    }
    state.counters["scale"] = benchScale();
    state.counters["records"] = viewer::RecordTotal;
    state.counters["start_MB"] = basin.startMegabytes;
    state.counters["peak_first_MB"] = first;
    state.counters["peak_seventh_MB"] = seventh;
    state.counters["ratio_first"] = first / basin.startMegabytes;
    state.counters["ratio_seventh"] = seventh / basin.startMegabytes;
}

BENCHMARK(BM_WholeBasinSearchMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
