/*
 * Checks the two 80-character wrappers. WrapText breaks after the last blank or slash that fits,
 * and WrapTextLines breaks only after a blank; both end lines with CR LF. A line with no usable
 * break is cut at 80 and reported once through the messenger that MessageLog installs for each
 * test.
 */
#include "tests/common/qtprinters.h"
#include "viewer/start/textwrap.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace korvis::viewer;

namespace {

/// Collects the wrap messages of one test.
struct MessageLog
{
    QStringList messages;
    // Installs a messenger that appends each message. The destructor installs an empty one, so the
    // lambda holding this is not called after the log is gone.
    MessageLog()
    {
        setWrapMessenger([this](const QString &m) { messages << m; });
    }
    ~MessageLog() { setWrapMessenger({}); }
};

/// A line of 111 characters: blanks at 10, 30 and 64 (1-based), slashes at 74, 83 and 94.
QString longLine()
{
    QString s(111, QChar(u'x'));
    for (int pos : {10, 30, 64})
        s[pos - 1] = u' ';
    for (int pos : {74, 83, 94})
        s[pos - 1] = u'/';
    return s;
}

} // namespace

TEST(WrapText, BreaksAtLastBlankOrSlashWithinEighty)
{
    MessageLog log;
    const QString line = longLine();
    // The slash at 74 is the last blank or slash within 80, and it stays at the end of the first
    // line. The 37 characters left fit, so there is only one break.
    EXPECT_EQ(WrapText(line), line.left(74) + "\r\n" + line.mid(74));
    // Slashes do not count here, so the blank at 64 is the last break that fits.
    EXPECT_EQ(WrapTextLines(line), line.left(64) + "\r\n" + line.mid(64));
    EXPECT_TRUE(log.messages.isEmpty());
}

TEST(WrapText, Cases)
{
    const QString eighty(80, QChar(u'a'));
    QString spaceAt80 = eighty;
    spaceAt80[79] = u' ';
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    };
    // In the last case the first line ends after the blank at 71. The 91 characters left are
    // broken the same way, after their own blank at 71, which leaves the 20 c's.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly eighty without break", eighty, eighty},
        {"blank at 80 of 81", spaceAt80 + "b", spaceAt80 + "\r\nb"},
        {"crlf is one break", "First line\r\nSecond line", "First line\r\nSecond line"},
        {"trailing line end kept", "First line\r\nSecond line\r", "First line\r\nSecond line\r\n"},
        {"lone cr is a break", "one\rtwo", "one\r\ntwo"},
        {"lf without cr is a character", "one\ntwo", "one\ntwo"},
        {"text after last break kept", "a\r\nb\r\nlast", "a\r\nb\r\nlast"},
        {"remainder broken again",
         QString(70, u'a') + " " + QString(70, u'b') + " " + QString(20, u'c'),
         QString(70, u'a') + " \r\n" + QString(70, u'b') + " \r\n" + QString(20, u'c')},
    };
    for (const auto &c : cases) {
        MessageLog log;
        EXPECT_EQ(WrapText(c.input), c.expected) << c.name;
        EXPECT_TRUE(log.messages.isEmpty()) << c.name;
    }
}

TEST(WrapText, LineWithoutBreakIsReportedOnceAndCutWithoutLoss)
{
    MessageLog log;
    const QString word(200, QChar(u'w'));
    const QString wrapped = WrapText("intro\r\n" + word + "\r\nend");
    EXPECT_EQ(wrapped, "intro\r\n" + word.left(80) + "\r\n" + word.mid(80, 80) + "\r\n" + word.mid(160) + "\r\nend");
    // The 200 characters are cut at 80 and 160 with none lost, yet only one message is sent, and
    // it names the whole line rather than a piece.
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages.front(), "No Space or / characters in " + word);
}

TEST(WrapText, FirstBreakBeyondEightyIsNotUsed)
{
    MessageLog log;
    const QString line = QString(80, u'a') + " tail";
    // The blank at 81 lies beyond the limit, so the line is cut at 80 and reported, and the blank
    // begins the second line.
    EXPECT_EQ(WrapText(line), QString(80, u'a') + "\r\n tail");
    EXPECT_EQ(log.messages.size(), 1);
}

TEST(WrapTextLines, Cases)
{
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    };
    // A lone LF becomes CR LF. The line end counts toward the length when a blank is looked for:
    // 80 characters plus CR LF are broken after the blank at 41. A blankless line whose content is
    // exactly 80 characters is neither cut nor reported.
    const Case cases[] = {
        {"empty", "", ""},
        {"crlf lines", "First line\r\nSecond line\r\n", "First line\r\nSecond line\r\n"},
        {"last line without end", "First\r\nSecond", "First\r\nSecond"},
        {"lone lf keeps the character before it", "abc\ndef\n", "abc\r\ndef\r\n"},
        {"leading lf", "\nabc", "\r\nabc"},
        {"slash is no break", QString(10, u'a') + " " + QString(59, u'a') + "/" + QString(20, u'b'),
         QString(10, u'a') + " \r\n" + QString(59, u'a') + "/" + QString(20, u'b')},
        {"line end counted in the length", QString(40, u'a') + " " + QString(39, u'b') + "\r\n",
         QString(40, u'a') + " \r\n" + QString(39, u'b') + "\r\n"},
        {"long line without blank but short content kept", QString(80, u'a') + "\r\n",
         QString(80, u'a') + "\r\n"},
    };
    for (const auto &c : cases) {
        MessageLog log;
        EXPECT_EQ(WrapTextLines(c.input), c.expected) << c.name;
        EXPECT_TRUE(log.messages.isEmpty()) << c.name;
    }
}

TEST(WrapTextLines, LongLineWithoutBlankIsReportedAndCut)
{
    MessageLog log;
    const QString word(100, QChar(u'z'));
    // The 100 characters split into 80 and 20, each closed by CR LF, and the message names the
    // line without its line end.
    EXPECT_EQ(WrapTextLines(word + "\r\n"), word.left(80) + "\r\n" + word.mid(80) + "\r\n");
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_EQ(log.messages.front(), "No Space or / characters in " + word);
}
