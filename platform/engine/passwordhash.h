#pragma once

#include <QByteArray>

namespace korvis::engine {

/// PBKDF2 with HMAC-SHA256 (RFC 8018): `length` bytes derived from the password and salt in
/// `iterations` rounds. Empty when either count is not positive.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

} // namespace korvis::engine
