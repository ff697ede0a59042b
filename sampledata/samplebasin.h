#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace korvis::sampledata {

/// What writeSampleBasin writes.
struct SampleOptions
{
    std::uint64_t seed = 1;
    /// 0: the small base set (a few hundred records, written in well under a second) that tests
    /// use; 1: a regional data set (about 10,000 lakes, 500,000 vertices, 20,000 records);
    /// N: about N times that, for benchmarks.
    int scale = 0;
    /// Empty for the base set, else one of sampleVariants() (a small change to the base set).
    QString variant;
    /// Also write the pictures (splash, logo, legend and diagram pictures) when the program has them.
    bool pictures = true;
};

/// What was written, for the program's summary line.
struct SampleSummary
{
    int layers = 0;
    long long features = 0;
    long long vertices = 0;
    long long lakes = 0;
    long long records = 0;
    long long references = 0;
    long long citations = 0;
};

/// The names of the variants with a line describing each ("name: what differs").
QStringList sampleVariants();

/// Writes the Tarrow River Basin into `dir` (created when missing; files of the same names are
/// replaced): the shape data sets, the workgroup file, the catalogue, update and diagram
/// databases, and the pictures. Deterministic for the seed. Throws std::runtime_error, or the
/// engine's error, when something cannot be written or the variant is unknown.
SampleSummary writeSampleBasin(const QString &dir, const SampleOptions &options = {});

/// Copies every file of a written basin folder into another folder (created when missing), so
/// that tests can write the basin once and work in their own copies.
void copySampleBasin(const QString &from, const QString &to);

} // namespace korvis::sampledata
