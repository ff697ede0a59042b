#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace korvis::data {

/// What the values of a dBASE field are, one rule for every reader of the platform:
/// - `N` without decimals and at most 18 digits wide: Integer (64-bit);
/// - other `N` and `F`: Double;
/// - `D`: Date (eight digits "YYYYMMDD"; "YYYY-MM-DD" and "M/D/YYYY" are accepted too);
/// - `L`: Boolean (T, t, Y, y true; F, f, N, n false);
/// - `C` and any other type: Text.
enum class DbaseKind { Text, Integer, Double, Date, Boolean };

struct DbaseField
{
    QString name;       ///< as stored, blanks around it dropped
    char nativeType = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0;     ///< within the record; the deletion mark is byte 0
    DbaseKind kind = DbaseKind::Text;
};

/// One value as read. Null for a blank value of any type (dBASE has no other way to store "no
/// value", and a Null written by a program is stored as blanks), for a number that is no number
/// ('*' for a value that did not fit), an impossible date, and a logical '?'.
struct DbaseValue
{
    enum class Type : unsigned char { Null, Integer, Double, Date, Boolean, Text };
    Type type = Type::Null;
    qint64 integer = 0; ///< Integer; Boolean 0 or 1
    double real = 0;    ///< Double
    QDate date;         ///< Date
    QString text;       ///< Text: trailing blanks dropped, leading blanks kept

    bool isNull() const { return type == Type::Null; }
};

/// A dBASE table read whole into memory and checked before anything is allocated for its contents:
/// the header's record count times the record length must fit in the file, and every field must lie
/// within the record, so a damaged file costs no more memory than its size.
///
/// Texts are decoded by one rule: in the code page that a `.cpg` file beside the table names (UTF-8
/// or Latin-1/Windows-1252); without one (or naming another), each text as UTF-8 when it is valid
/// UTF-8, else as Latin-1.
class DbaseTable
{
public:
    DbaseTable();
    ~DbaseTable();
    DbaseTable(DbaseTable &&) noexcept;
    DbaseTable &operator=(DbaseTable &&) noexcept;

    /// Reads the file. False, with `error` naming the file and what is wrong, when it is missing,
    /// unreadable or damaged.
    bool open(const QString &path, QString *error);

    const QString &path() const { return mPath; }
    const std::vector<DbaseField> &fields() const { return mFields; }
    /// The index of a field by name without regard to case, -1 when there is none.
    int fieldIndex(const QString &name) const;
    int recordCount() const { return mRecordCount; }
    bool isDeleted(int record) const;
    /// True when texts should be written as UTF-8: the `.cpg` says so, or without one, the file's
    /// texts with bytes above 127 are all valid UTF-8. False for Latin-1.
    bool isUtf8() const { return mUtf8; }
    /// True when a `.cpg` beside the file names its code page; texts then follow it alone.
    bool codePageKnown() const { return mCodePageKnown; }

    DbaseValue value(int record, int field) const;
    /// The value of a Text field as UTF-8 bytes, without a detour through QString; a null
    /// QByteArray for Null.
    QByteArray textUtf8(int record, int field) const;

    /// The kind of a field by its description.
    static DbaseKind kindOf(char nativeType, int width, int decimals);
    /// A date text of a `D` field, invalid when it is none.
    static QDate parseDate(QByteArrayView text);
    /// A number as dBASE stores it (blanks around it, sign, digits, point, exponent), parsed in
    /// the C locale; false when it is none or not finite.
    static bool parseNumber(QByteArrayView text, double *value, qint64 *integer = nullptr, bool *whole = nullptr);
    /// True when `text` (already trimmed) is a decimal number: sign, digits with an optional point
    /// (a digit on at least one side), optional exponent. Sets `whole` when it has neither a point
    /// nor an exponent. The one syntax of numbers in dBASE fields and text tables.
    static bool isDecimalNumber(QByteArrayView text, bool *whole = nullptr);
    /// Whether the code page named by a `.cpg` text is UTF-8 (1), Latin-1 (0) or unknown (-1).
    static int codePageIsUtf8(QByteArrayView cpg);

private:
    QByteArrayView raw(int record, int field) const;
    QString decode(QByteArrayView bytes) const;

    QString mPath;
    QByteArray mData;
    std::vector<DbaseField> mFields;
    QHash<QString, int> mFieldByName; // case-folded name -> first field of that name
    int mRecordCount = 0;
    qint64 mHeaderLength = 0;
    qint64 mRecordLength = 0;
    bool mUtf8 = false;
    bool mCodePageKnown = false;
};

} // namespace korvis::data
