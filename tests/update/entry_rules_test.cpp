/*
 * Checks the entry rules as plain functions over Qt values, with no database or window. It covers
 * how the next catalogue id of a letter and the next numeric id come from stored ids, how a place
 * link splits into caption and name, and how picker values are made distinct, joined and placed.
 * It also covers how an error text becomes one sentence. Most cases are tables or direct
 * expectations, so each rule can be read off its examples.
 */
#include "update/entry/entryrules.h"
#include "update/start/general.h"

#include <gtest/gtest.h>

using namespace korvis;

TEST(CatalogueIdRule, NextIdOfALetterAmongStoredIds)
{
    struct Case
    {
        const char *name;
        QStringList stored;
        QChar letter;
        std::optional<QString> next;
    };
    // Only a letter followed by exactly five digits counts, and the letter matches in either case.
    // For example, S09999 gives 9999 + 1 = 10000, padded to S10000. B99999 leaves no five-digit
    // successor, so the result is nullopt. B000420 has six digits and is ignored.
    const Case cases[] = {
        {"after B00042", {"B00041", "B00042", "G00100"}, 'B', QStringLiteral("B00043")},
        {"carry into a new digit", {"G00999"}, 'G', QStringLiteral("G01000")},
        {"carry past four digits", {"S09999", "S00001"}, 'S', QStringLiteral("S10000")},
        {"other letters play no part", {"T00007", "B00500", "D00900"}, 'T', QStringLiteral("T00008")},
        {"none yet", {"B00001"}, 'D', QStringLiteral("D00001")},
        {"empty table", {}, 'B', QStringLiteral("B00001")},
        {"lower-case ids count", {"t00012", "T00003"}, 'T', QStringLiteral("T00013")},
        {"past 16 bits", {"B40000"}, 'B', QStringLiteral("B40001")},
        {"last number", {"B99998"}, 'B', QStringLiteral("B99999")},
        {"no number left", {"B99999", "B00001"}, 'B', std::nullopt},
        {"malformed ids ignored", {"B0042", "B000420", "Bx0042", "B 0042", "B-0001", "0", "", "B00007"}, 'B',
         QStringLiteral("B00008")},
        {"only malformed ids", {"B12", "BIOLOGY"}, 'B', QStringLiteral("B00001")},
    };
    for (const Case &c : cases) {
        // Names the failing case in the message, since the loop shares one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update::nextCatalogueId(c.stored, c.letter), c.next);
    }
}

TEST(NumericIdRule, HighestNumberNotLastText)
{
    // Ids stored as text sort "9" after "10"; the next id is above the highest number.
    QVariantList textIds;
    for (int i = 1; i <= 14; ++i)
        textIds << QString::number(i);
    // Sorting "1" to "14" as text puts "9" last, after "14". The next id must still be 14 + 1 =
    // 15.
    std::sort(textIds.begin(), textIds.end(), [](const QVariant &a, const QVariant &b) { return a.toString() < b.toString(); });
    ASSERT_EQ(textIds.last().toString(), QStringLiteral("9"));
    EXPECT_EQ(update::nextNumericId(textIds), 15);

    EXPECT_EQ(update::nextNumericId({}), 1);
    // Null, non-numeric and empty values are skipped, so the result falls back to 1.
    EXPECT_EQ(update::nextNumericId({QVariant(), QStringLiteral("abc"), QString()}), 1);
    // Numbers stored as qlonglong count beside nulls, giving 12 + 1.
    EXPECT_EQ(update::nextNumericId({qlonglong(12), QVariant(), qlonglong(3)}), 13);
    // A duplicate highest value counts once, and "x9" is not a number, so the result is 8.
    EXPECT_EQ(update::nextNumericId({QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("x9")}), 8);
    // Numeric ids have no five-digit cap, unlike catalogue ids.
    EXPECT_EQ(update::nextNumericId({QStringLiteral("99999")}), 100000);
}

TEST(PlaceTypeCode, SplitAtTheLastUnderscore)
{
    const QStringList captions{"One", "Two", "Three", "Four", "Five", "Lakes"};
    // The category after the last underscore picks a caption by position. For example, 6 picks
    // index 5, "Lakes", and the name is upper-cased.
    EXPECT_EQ(update::placeTypeCode(QStringLiteral("NORTH ARM_6"), captions), QStringLiteral("Lakes: NORTH ARM"));
    // Only the last underscore splits, so "SHAFT_2" stays the name under category 1.
    EXPECT_EQ(update::placeTypeCode(QStringLiteral("SHAFT_2_1"), captions), QStringLiteral("One: SHAFT_2"));
    EXPECT_EQ(update::placeTypeCode(QStringLiteral("mud creek_2"), captions), QStringLiteral("Two: MUD CREEK"));
    EXPECT_EQ(update::placeTypeCode(QStringLiteral("O'SULLIVAN LAKE_6"), captions), QStringLiteral("Lakes: O'SULLIVAN LAKE"));
    // A category beyond the list has no caption.
    EXPECT_EQ(update::placeTypeCode(QStringLiteral("X_40"), captions), QStringLiteral(": X"));
}

TEST(PickerTexts, DistinctValuesAndJoinedParts)
{
    const QVariantList values{QStringLiteral("geology"), QVariant(), QStringLiteral("Biology"), QString(),
                              QStringLiteral("GEOLOGY"), QStringLiteral("  "), QStringLiteral("Geology"),
                              QStringLiteral("biology")};
    // Null and empty values drop out, while whitespace-only text stays. Spellings differing only
    // in case collapse to the first one seen, and the result is sorted.
    EXPECT_EQ(update::distinctValues(values),
              (QStringList{QStringLiteral("  "), QStringLiteral("Biology"), QStringLiteral("geology")}));
    EXPECT_EQ(update::distinctValues({}), QStringList());
    EXPECT_EQ(update::distinctValues({QVariant(), QString()}), QStringList());

    // Null and empty parts are skipped, and the rest are joined with " - ".
    EXPECT_EQ(update::joinedParts({QString(), QStringLiteral("Fisheries Branch"), QStringLiteral("12 Main St"), QVariant(),
                                   QStringLiteral("J. Doe")}),
              QStringLiteral("Fisheries Branch - 12 Main St - J. Doe"));
    EXPECT_EQ(update::joinedParts({QVariant(), QString(), QVariant()}), QString());
    EXPECT_EQ(update::joinKeywords({QStringLiteral("Fish"), QStringLiteral("Soil"), QStringLiteral("Water")}),
              QStringLiteral("Fish/Soil/Water"));

    const QStringList rows{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry")};
    // The position is the insertion point, compared without case and placed after an equal row.
    // "BANANA" matches "Banana" at 1, giving 2. "zebra" goes past the end, giving 3.
    EXPECT_EQ(update::sortedPosition(rows, QStringLiteral("BANANA")), 2);
    EXPECT_EQ(update::sortedPosition(rows, QStringLiteral("Aardvark")), 0);
    EXPECT_EQ(update::sortedPosition(rows, QStringLiteral("zebra")), 3);
}

TEST(MessageJoin, AnErrorEndsWithOneFullStopBeforeTheClosingWords)
{
    const struct
    {
        const char *error, *sentence;
    } cases[] = {
        {"UNIQUE constraint failed: master.CiId", "UNIQUE constraint failed: master.CiId."},
        {"Could not find file 'x.mdb'.", "Could not find file 'x.mdb'."},
        {"disk I/O error \r\n", "disk I/O error."},
    };
    // Trailing whitespace, including CR LF, is trimmed first. A full stop is then added only if
    // the text does not already end with one.
    for (const auto &c : cases)
        EXPECT_EQ(korvis::update::asSentence(QString::fromLatin1(c.error)), QString::fromLatin1(c.sentence)) << c.error;
}
