// The logon's key derivation gives the bytes of any PBKDF2-HMAC-SHA256, so account files written
// before keep working.
#include "platform/engine/passwordhash.h"

#include <gtest/gtest.h>

namespace korvis::engine::test {
namespace {

TEST(PasswordHash, MatchesPublishedVectors)
{
    struct Vector
    {
        const char *password, *salt;
        int iterations, length;
        const char *hex;
    };
    // Published test vectors for PBKDF2-HMAC-SHA256.
    const Vector vectors[] = {
        {"password", "salt", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, 32, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Vector &v : vectors)
        EXPECT_EQ(pbkdf2Sha256(v.password, v.salt, v.iterations, v.length).toHex(), QByteArray(v.hex))
            << v.password << " " << v.iterations;
    // A password and salt with zero bytes inside are taken whole, not cut at the zero.
    EXPECT_EQ(pbkdf2Sha256(QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16).toHex(),
              QByteArray("89b69d0516f829893c696226650a8687"));
}

TEST(PasswordHash, RefusesNoRoundsOrNoLength)
{
    EXPECT_TRUE(pbkdf2Sha256("a", "b", 0, 32).isEmpty());
    EXPECT_TRUE(pbkdf2Sha256("a", "b", 1, 0).isEmpty());
}

} // namespace
} // namespace korvis::engine::test
