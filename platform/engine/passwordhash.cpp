/*
 * Derives a key of the asked length from a password and salt through nettle's PBKDF2 with
 * HMAC-SHA256.
 */
#include "passwordhash.h"

#include <nettle/pbkdf2.h>

namespace korvis::engine {

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    if (iterations <= 0 || length <= 0)
        return {};
    // Left uninitialized, since the call below writes all `length` bytes.
    QByteArray out(length, Qt::Uninitialized);
    pbkdf2_hmac_sha256(size_t(password.size()), reinterpret_cast<const uint8_t *>(password.constData()),
                       unsigned(iterations), size_t(salt.size()), reinterpret_cast<const uint8_t *>(salt.constData()),
                       size_t(length), reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

} // namespace korvis::engine
