/*
 * Turns an errno value into the reason a message shows: disk full, file-size limit and quota get
 * plain words, any other error the system's text.
 */
#include "systemerror.h"

#include <cerrno>
#include <cstring>

namespace korvis {

QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EFBIG:
        return QStringLiteral("the file-size limit is reached");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    default:
        // strerror's text is read in the locale's encoding.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace korvis
