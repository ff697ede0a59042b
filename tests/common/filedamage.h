#pragma once

// Ways a file of the basin is damaged on disk, for the tests of what the programs say about it.

#include <QFile>
#include <QString>

namespace korvis::test {

enum class Damage {
    Zeroed,      ///< every byte 0, the size kept
    Truncated,   ///< cut to half its size
    PageFlipped, ///< the bytes of one page in the middle inverted
    Schema,      ///< a database's first page inverted behind its 100-byte header (its schema)
};

inline const char *damageName(Damage damage)
{
    switch (damage) {
    case Damage::Zeroed: return "zeroed";
    case Damage::Truncated: return "truncated";
    case Damage::PageFlipped: return "page flipped";
    case Damage::Schema: return "schema flipped";
    }
    return "?";
}

/// Damages the file in place; false when it cannot be read or written.
inline bool damageFile(const QString &path, Damage damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    constexpr qsizetype kPage = 4096;
    switch (damage) {
    case Damage::Zeroed:
        bytes.fill('\0');
        break;
    case Damage::Truncated:
        bytes.truncate(bytes.size() / 2);
        break;
    case Damage::PageFlipped: {
        const qsizetype from = bytes.size() > 2 * kPage ? (bytes.size() / 2 / kPage) * kPage : bytes.size() / 4;
        for (qsizetype i = from; i < std::min(bytes.size(), from + kPage); ++i)
            bytes[i] = char(~bytes[i]);
        break;
    }
    case Damage::Schema:
        for (qsizetype i = 100; i < std::min(bytes.size(), kPage); ++i)
            bytes[i] = char(~bytes[i]);
        break;
    }
    return file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace korvis::test
