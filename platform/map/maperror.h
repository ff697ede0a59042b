#pragma once

#include <QString>

#include <stdexcept>

namespace korvis::map {

/// The error every failing operation of the map data side throws: a file that cannot be read,
/// a field that does not exist, a value that does not fit its field, an unsupported search method.
/// The message names the file or field concerned.
class MapError : public std::runtime_error
{
public:
    explicit MapError(const QString &message)
        : std::runtime_error(message.toStdString())
        , mMessage(message)
    {}

    const QString &message() const { return mMessage; }

private:
    QString mMessage;
};

} // namespace korvis::map
