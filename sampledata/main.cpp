// korvis_sampledata DIR [--seed N] [--scale N] [--variant NAME]: writes the Tarrow River Basin.

#include "sampledata/samplebasin.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

namespace {

// Writing time grows linearly with the scale; beyond this the files outgrow what a desktop reads.
constexpr int kLargestScale = 64;

// Prints the usage to stderr with each variant's name and description, and returns 2, the status
// every argument error gets; a failure thrown while writing returns 1 instead.
int usage()
{
    std::fprintf(stderr, "usage: korvis_sampledata DIR [--seed N] [--scale N] [--variant NAME] [--no-pictures]\n"
                         "  --scale 0 (the default) writes the small base set, 1 a regional data set, N (up to %d) about N times that.\n"
                         "variants:\n", kLargestScale);
    for (const QString &v : korvis::sampledata::sampleVariants())
        std::fprintf(stderr, "  %s\n", qPrintable(v));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are painted with Qt's painter, which needs a GUI application (offscreen will do).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform when the application object is made, so the offscreen setting above
    // must come first; a user's own QT_QPA_PLATFORM is left as it is.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    QString dir;
    korvis::sampledata::SampleOptions options;
    // Arguments are read in order. A flag whose value is missing, as "--seed" at the end, falls to
    // the usage, as does a second directory; a repeated flag overwrites the earlier value.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == QStringLiteral("--seed") && i + 1 < args.size())
            options.seed = args[++i].toULongLong(&ok);
        else if (a == QStringLiteral("--scale") && i + 1 < args.size())
            options.scale = args[++i].toInt(&ok);
        else if (a == QStringLiteral("--variant") && i + 1 < args.size())
            options.variant = args[++i];
        else if (a == QStringLiteral("--no-pictures"))
            options.pictures = false;
        else if (a.startsWith(QLatin1Char('-')) || !dir.isEmpty())
            return usage();
        else
            dir = a;
        // By now a still names the flag and args[i] its value, giving for example: --scale needs a
        // whole number, not "ten".
        if (!ok) {
            std::fprintf(stderr, "korvis_sampledata: %s needs a whole number, not \"%s\"\n", qPrintable(a), qPrintable(args[i]));
            return 2;
        }
        // Checked after every argument, so "--scale 65" stops with status 2 at once, even before a
        // directory is given.
        if (options.scale < 0 || options.scale > kLargestScale) {
            std::fprintf(stderr, "korvis_sampledata: --scale %d is out of range: use 0 to %d\n", options.scale, kLargestScale);
            return 2;
        }
    }
    if (dir.isEmpty())
        return usage();

    try {
        QElapsedTimer timer;
        timer.start();
        // Any exception thrown while writing ends the run with status 1, and its message is
        // printed.
        const korvis::sampledata::SampleSummary s = korvis::sampledata::writeSampleBasin(dir, options);
        std::printf("korvis_sampledata: %s written in %.2f s: %d shape data sets, %lld features (%lld lakes), "
                    "%lld vertices, %lld catalogue records, %lld references, %lld diagram citations\n",
                    qPrintable(dir), double(timer.elapsed()) / 1000.0, s.layers, s.features, s.lakes, s.vertices, s.records,
                    s.references, s.citations);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korvis_sampledata: %s\n", e.what());
        return 1;
    }
    return 0;
}
