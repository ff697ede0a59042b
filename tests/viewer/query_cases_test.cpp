// Values a user types, through the query builder and the query run, against an independent filter.
#include "tests/common/testdir.h"
#include "tests/viewer/basinfixture.h"

#include "platform/engine/database.h"
#include "platform/engine/databasetestaccess.h"
#include "platform/engine/sqliteconnection.h"
#include "platform/ui/forms.h"
#include "tests/common/recordingservices.h"
#include "viewer/catalogue/frmbrowser.h"
#include "viewer/catalogue/frmquery.h"
#include "viewer/catalogue/queryrun.h"
#include "viewer/start/general.h"
#include "viewer/workspace/frmspatial.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <optional>

#include <gtest/gtest.h>

using namespace korvis;
using namespace korvis::viewer;

namespace {

/// The texts stored in the catalogue: one record for each, in a text and in a memo field.
QStringList storedTexts()
{
    return {
        "O'Brien", "say \"hi\"", "5\" pipe", "\"quoted\"", "He said \"yes and no\"", "a \"b", "c\" d",
        "fish and game", "rock or roll", "100%", "a_b", "star*", "what?", "#1", "[x]", "x", "[open",
        "Åsa", "åsa", "ÅSA", "ΣΟΦΟΣ", "σοφος", "Straße", "STRASSE", "straẞe", "東京タワー", "🐟 fish", "🐟 FISH",
        QString(10000, QLatin1Char('w')), "'; DROP TABLE master; --", "' OR 1=1 --", "a  b",
        // A non-breaking space and a line separator, as pasted: neither is a blank or a line end.
        QStringLiteral("Lake\u00a0 Superior"), QStringLiteral("Lake  Superior"), QStringLiteral("Lake\u2028Superior"),
    };
}

/// The values typed into the builder's value box (besides every stored text).
QStringList typedExtras()
{
    return {
        "'O'Brien'", "\"say \"hi\"\"", "  åSA  ", "σοφοσ", "*fish*", "Å*", "*\"*", "[[]x]", "[open", "#1", "*%*",
        "*_*", "[!a-z]*", "東京*", "*🐟*", QString(10000, QLatin1Char('W')), "' OR ''='", "*and*",
    };
}

/// A value as the builder is documented to take it: blanks around it dropped, and one pair of
/// matching quotes around the whole value taken as delimiters.
QString meant(const QString &typed)
{
    QString v = typed.trimmed();
    if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

/// The dialect's `Like` pattern as a regular expression, written here without the engine's matcher.
std::optional<QRegularExpression> likeRegex(const QString &pattern)
{
    QString rx = QStringLiteral("\\A");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == '*')
            rx += QStringLiteral(".*");
        else if (c == '?')
            rx += QStringLiteral(".");
        else if (c == '#')
            rx += QStringLiteral("[0-9]");
        else if (c == '[') {
            const qsizetype close = pattern.indexOf(']', i + 1);
            if (close < 0)
                return std::nullopt; // a bracket left open matches nothing
            QString set = pattern.mid(i + 1, close - i - 1);
            i = close;
            if (set.isEmpty())
                continue;
            QString body;
            qsizetype k = 0;
            bool negated = false;
            if (set.size() > 1 && set.front() == '!') {
                negated = true;
                k = 1;
            }
            for (; k < set.size(); ++k) {
                if (set[k] == '-' && k > (negated ? 1 : 0) && k + 1 < set.size())
                    body += '-';
                else
                    body += QRegularExpression::escape(QString(set[k]));
            }
            rx += (negated ? QStringLiteral("[^") : QStringLiteral("[")) + body + QStringLiteral("]");
        } else {
            // A run of plain characters at once, so a surrogate pair stays whole.
            qsizetype end = i + 1;
            while (end < pattern.size() && !QStringLiteral("*?#[").contains(pattern[end]))
                ++end;
            rx += QRegularExpression::escape(pattern.mid(i, end - i));
            i = end - 1;
        }
    }
    rx += QStringLiteral("\\z");
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
}

/// Which stored values a criterion finds, decided without the engine.
bool independentMatch(const QString &op, const QVariant &stored, const QString &value, bool number)
{
    if (!stored.isValid())
        return false; // Null matches no comparison
    if (number) {
        const double x = stored.toDouble();
        const double y = value.toDouble();
        if (op == "=")
            return x == y;
        if (op == "<>")
            return x != y;
        const auto rx = likeRegex(value);
        return rx && rx->match(stored.toString()).hasMatch();
    }
    const QString text = stored.toString();
    if (op == "=")
        return text.toCaseFolded() == value.toCaseFolded();
    if (op == "<>")
        return text.toCaseFolded() != value.toCaseFolded();
    const auto rx = likeRegex(value);
    return rx && rx->match(text).hasMatch();
}

struct QueryCases : ::testing::Test
{
    test::ScopedTestDir dir;
    ui::RecordingServices services;
    frmSpatial *spatial = nullptr;

    struct Record
    {
        QString id;
        QVariant text, memo, number;
    };
    std::vector<Record> records;

    QueryCases()
    {
        spatial = test::startMainWindowHere();
        frmQuery::runQueryHandler = runQuery;
        // The cases run a few hundred queries; the file's durability is no part of them.
        engine::DatabaseTestAccess::connection(*CatalogueDb).exec(QStringLiteral("PRAGMA synchronous = OFF"));
        CatalogueDb->Execute(QStringLiteral("DELETE * FROM master"));
        const QStringList texts = storedTexts();
        const QList<QVariant> numbers = {3, 7, 0, -2, QVariant(), 12};
        for (qsizetype i = 0; i < texts.size(); ++i) {
            Record r{QStringLiteral("Q%1").arg(i, 4, 10, QLatin1Char('0')), texts[i], texts[i], numbers[i % numbers.size()]};
            CatalogueDb->executeBound(QStringLiteral("INSERT INTO master (CiId, Publ, Titl, DcTy) VALUES (?, ?, ?, ?)"),
                                      {r.id, r.text, r.memo, r.number});
            records.push_back(r);
        }
        // A record with nothing in any of the three fields.
        CatalogueDb->Execute(QStringLiteral("INSERT INTO master (CiId) VALUES ('Q9999')"));
        records.push_back({QStringLiteral("Q9999"), {}, {}, {}});
        services.messages.clear();
    }
    ~QueryCases() override
    {
        frmQuery::runQueryHandler = nullptr;
        test::resetViewerState();
    }

    /// Builds one criterion in the builder as a user does, runs it and returns the ids selected,
    /// or nothing when the builder refused the value.
    std::optional<QStringList> runTyped(const QString &listText, const QString &op, const QString &typed)
    {
        spatial->setCombo2ListIndex(0);
        frmQuery *q = ui::Forms::get<frmQuery>();
        q->cmdClear->click();
        q->setcboFieldListIndex(q->cboField->findText(listText));
        q->cboOperator->setCurrentIndex(q->cboOperator->findText(op));
        q->cboValue->setEditText(typed);
        services.messages.clear();
        q->cmdAnd->click();
        if (q->txtCriteria[0]->Text().isEmpty()) {
            q->Unload();
            return std::nullopt;
        }
        // The browser that shows a result is closed at once (no script for it).
        q->opNEW->setChecked(true);
        q->cmdRunQuery_Click();
        QStringList ids;
        if (CatalogueSelection) {
            auto rows = CatalogueDb->OpenRecordset(QStringLiteral("SELECT CiId FROM catseltable"), engine::dbOpenSnapshot);
            for (; !rows->EOF_(); rows->MoveNext())
                ids << rows->Fields(QStringLiteral("CiId")).Value().toString();
        }
        ids.sort();
        return ids;
    }

    QStringList expected(const QString &op, const QString &value, QVariant Record::*field, bool number) const
    {
        QStringList ids;
        for (const Record &r : records) {
            if (independentMatch(op, r.*field, value, number))
                ids << r.id;
        }
        ids.sort();
        return ids;
    }
};

struct TextField
{
    const char *listText;
    QVariant QueryCases::Record::*field;
};

class QueryTextCases : public QueryCases, public ::testing::WithParamInterface<TextField>
{};

TEST_P(QueryTextCases, EveryTypedTextFindsWhatAnIndependentFilterFinds)
{
    const QStringList typed = storedTexts() + typedExtras();
    const TextField field = GetParam();
    for (const char *op : {"=", "Like", "<>"}) {
        for (const QString &value : typed) {
            SCOPED_TRACE(std::string(field.listText) + " " + op + " " + value.left(40).toStdString());
            const std::optional<QStringList> found = runTyped(QString::fromLatin1(field.listText), op, value);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, expected(op, meant(value), field.field, false));
            EXPECT_TRUE(CatalogueDb->TableDefs().contains(QStringLiteral("master")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, QueryTextCases,
                         ::testing::Values(TextField{"Publisher", &QueryCases::Record::text},
                                           TextField{"Title", &QueryCases::Record::memo}),
                         [](const auto &info) { return std::string(info.param.listText); });

TEST_F(QueryCases, NumbersAreComparedAsNumbersAndTextIsRefusedForThem)
{
    for (const char *op : {"=", "Like", "<>"}) {
        for (const QString value : {"3", "7.0", "-2", " 12 ", "0"}) {
            SCOPED_TRACE(std::string(op) + " " + value.toStdString());
            const std::optional<QStringList> found = runTyped(QStringLiteral("Entity Type"), op, value);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, expected(op, value.trimmed(), &Record::number, true));
        }
        for (const QString value : {"abc", "1,5", "' OR 1=1 --", "\"3\" or 1"}) {
            EXPECT_FALSE(runTyped(QStringLiteral("Entity Type"), op, value).has_value()) << value.toStdString();
            EXPECT_EQ(services.messages.texts(), QStringList{QStringLiteral("The value must be a number for a field of this type")});
        }
    }
}

} // namespace
