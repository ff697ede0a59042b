#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvis::test {

/// The small sample basin (or one of its variants, see sampledata::sampleVariants), without its
/// pictures, in a folder of this test binary's own and from then on only read: a test that changes
/// files works in a copy (copySampleBasinHere). Under ctest it is copied from the basins the run
/// wrote once (korvis_testbasins); a binary run on its own writes it. Throws what the writer or
/// the copy throws; a basin that failed is tried again on the next call.
const QString &sampleBasinFolder(const QString &variant = QString());

/// Copies the sample basin (or a variant) into the current directory, a test's ScopedTestDir.
void copySampleBasinHere(const QString &variant = QString());

/// The six files of the two reference layers (georef and upd_georef: .shp, .shx, .dbf), the
/// files a change of a spatial reference touches, in the current directory.
const QStringList &referenceLayerFiles();
/// Their contents, in that order; a file that cannot be read is a failed expectation and reads empty.
QList<QByteArray> readReferenceLayerFiles();
/// Writes them back whole, in that order; a write that fails is a failed expectation.
void writeReferenceLayerFiles(const QList<QByteArray> &contents);

} // namespace korvis::test
