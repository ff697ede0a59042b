// The logon's key derivation gives the bytes of any PBKDF2-HMAC-SHA256, so account files written
// before keep working.
#include "platform/engine/passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>

#include <gtest/gtest.h>

namespace korvis::engine::test {
namespace {

/// Every case runs on both block functions: the processor's SHA extensions where it has them,
/// and the portable one other processors take.
class PasswordHash : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { usePortableSha256Only(GetParam()); }
    void TearDown() override { usePortableSha256Only(false); }
};

TEST_P(PasswordHash, MatchesPublishedVectors)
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
}

TEST_P(PasswordHash, MatchesQtOnKeysAroundTheBlockSize)
{
    // Keys shorter than, equal to and longer than one SHA-256 block (a longer key is hashed first),
    // an empty key and salt, a salt spanning blocks, and outputs that end inside a block.
    struct Case
    {
        int passwordBytes, saltBytes, iterations, length;
    };
    for (const Case &c : {Case{0, 0, 3, 32}, Case{1, 16, 20, 32}, Case{63, 16, 5, 32}, Case{64, 16, 5, 32},
                          Case{65, 16, 5, 32}, Case{200, 16, 5, 32}, Case{12, 55, 5, 32}, Case{12, 56, 5, 32},
                          Case{12, 120, 5, 33}, Case{8, 16, 7, 1}, Case{8, 16, 7, 100}}) {
        QByteArray password, salt;
        for (int i = 0; i < c.passwordBytes; ++i)
            password.append(char(i * 37 + 11));
        for (int i = 0; i < c.saltBytes; ++i)
            salt.append(char(i * 91 + 3));
        EXPECT_EQ(pbkdf2Sha256(password, salt, c.iterations, c.length),
                  QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, c.iterations,
                                                      quint64(c.length)))
            << c.passwordBytes << "/" << c.saltBytes << "/" << c.length;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockFunctions, PasswordHash, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Portable" : "Fastest"; });

TEST(PasswordHashArguments, RefusesNoRoundsOrNoLength)
{
    EXPECT_TRUE(pbkdf2Sha256("a", "b", 0, 32).isEmpty());
    EXPECT_TRUE(pbkdf2Sha256("a", "b", 1, 0).isEmpty());
}

} // namespace
} // namespace korvis::engine::test
