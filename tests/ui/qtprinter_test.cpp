#include "platform/ui/qtprinter.h"

#include "tests/common/testdir.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace korvis::ui;

namespace {

/// Pages of a PDF file: its page objects ("/Type /Page", not the "/Pages" tree).
int pdfPageCount(const QByteArray &pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(pdf).count(page));
}

QByteArray readFile(const std::filesystem::path &path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(QtPrinter, WritesAPdfWithOnePagePerNewPageAndNoBlankTrailingPage)
{
    korvis::test::ScopedTestDir dir;
    const auto pdf = dir.file("out.pdf");
    QtPrinter p(QString::fromStdString(pdf.string()));
    EXPECT_GT(p.FontCount(), 0);

    QImage logo(146, 138, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    for (int row = 1; row <= 3; ++row) {
        p.setScaleMode(ScaleModeUnit::Inches);
        p.PaintPicture(logo, 6.0, 0.0, 1.5, 1.5);
        p.setScaleMode(ScaleModeUnit::Twips);
        p.setFontSize(14);
        p.setFontBold(true);
        p.Print("Zoa Data Alliance (ZOA)");
        p.setFontBold(false);
        p.setFontSize(12);
        p.Print("Record ", row);
        p.NewPage();
    }
    p.EndDoc();

    const QByteArray content = readFile(pdf);
    ASSERT_TRUE(content.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(content), 3);
}

TEST(QtPrinter, LongPrintoutBreaksPagesAsPageReports)
{
    korvis::test::ScopedTestDir dir;
    const auto pdf = dir.file("long.pdf");
    QtPrinter p(QString::fromStdString(pdf.string()));
    p.setFontSize(12);
    const int linesPerPage = int(p.ScaleHeight() / p.lineHeight());
    ASSERT_GT(linesPerPage, 10);
    for (int i = 0; i < 2 * linesPerPage + 5; ++i)
        p.Print("Line", i);
    EXPECT_EQ(p.Page(), 3);
    p.EndDoc();

    const QByteArray content = readFile(pdf);
    ASSERT_TRUE(content.startsWith("%PDF"));
    EXPECT_EQ(pdfPageCount(content), 3);
}
