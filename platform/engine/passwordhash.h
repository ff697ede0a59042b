#pragma once

#include <QByteArray>

namespace korvis::engine {

/// PBKDF2 with HMAC-SHA256 (RFC 8018): `length` bytes derived from the password and salt in
/// `iterations` rounds. The same bytes as any PBKDF2-HMAC-SHA256, computed with the HMAC's padded
/// key states taken once, so a round costs two SHA-256 blocks instead of four plus the
/// allocations of a general HMAC: a logon then takes a few milliseconds instead of most of the
/// program's start.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

/// Where the processor has SHA extensions they are used; this turns that off (for tests of the
/// portable path, which other processors take).
void usePortableSha256Only(bool portable);

} // namespace korvis::engine
