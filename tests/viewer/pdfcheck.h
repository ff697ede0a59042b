#pragma once

#include "platform/ui/qtprinter.h"
#include "platform/ui/services.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace korvis::test {

/// Makes the program's printer a real Qt printer writing \a file as PDF while it lives, and reads
/// what was written back with the PDF tools (pdftotext, pdftoppm).
class PdfPrinterHere
{
public:
    explicit PdfPrinterHere(const QString &file)
        : mFile(file), mPrinter(std::make_shared<ui::QtPrinter>(file)), mPrevious(ui::Services::setPrinter(mPrinter))
    {
    }
    ~PdfPrinterHere() { ui::Services::setPrinter(mPrevious); }
    PdfPrinterHere(const PdfPrinterHere &) = delete;
    PdfPrinterHere &operator=(const PdfPrinterHere &) = delete;

    ui::QtPrinter &printer() { return *mPrinter; }

    /// The text of the PDF as pdftotext reads it in reading order, one entry per line, blank lines
    /// and page breaks left out; ligatures the font drew (ff, fi) read as their letters.
    QStringList textLines() const
    {
        QProcess run;
        run.start(QStringLiteral("pdftotext"), {mFile, QStringLiteral("-")});
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        QStringList lines;
        const QString text = QString::fromUtf8(run.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        for (QString line : text.split(QLatin1Char('\n'))) {
            line = line.remove(QLatin1Char('\f')).trimmed();
            if (!line.isEmpty())
                lines << line;
        }
        return lines;
    }

    /// Number of pages: pdftotext ends each page with a form feed.
    int pageCount() const
    {
        QProcess run;
        run.start(QStringLiteral("pdftotext"), {mFile, QStringLiteral("-")});
        EXPECT_TRUE(run.waitForFinished(60000));
        return int(QString::fromUtf8(run.readAllStandardOutput()).count(QLatin1Char('\f')));
    }

    /// Page 1 rendered at a low resolution; false when it is all one colour (a blank sheet).
    bool firstPageHasInk() const
    {
        const QString stem = mFile + QStringLiteral("-page");
        QProcess run;
        run.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-r"),
                   QStringLiteral("40"), QStringLiteral("-png"), QStringLiteral("-singlefile"), mFile, stem});
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        const QImage page(stem + QStringLiteral(".png"));
        EXPECT_FALSE(page.isNull());
        if (page.isNull())
            return false;
        int dark = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        }
        return dark > 20;
    }

private:
    QString mFile;
    std::shared_ptr<ui::QtPrinter> mPrinter;
    std::shared_ptr<ui::Printer> mPrevious;
};

/// Expects every line of `expected` among the lines read back from a PDF, in that order.
inline void expectLinesInOrder(const QStringList &read, const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &line : expected) {
        const qsizetype found = read.indexOf(line, at);
        EXPECT_GE(found, 0) << "not read back in order: " << line.toStdString() << "\nread: "
                            << read.join(QStringLiteral(" | ")).toStdString();
        if (found >= 0)
            at = found + 1;
    }
}

} // namespace korvis::test
