#include "LumoraTest.h"

#include "Categories/NSData+QVDigest.h"
#include "Foundation/NSException.h"

using namespace lumora::test;

namespace {

TEST(DataDigestTest, KnownVectors) {
  const struct {
    QByteArray input;
    const char *sha1;
    const char *md5;
  } cases[] = {
      {QByteArray(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709", nullptr},
      {QByteArray("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983CD24FB0D6963F7D28E17F72"},
      {QByteArray("The quick brown fox jumps over the lazy dog"), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
       "9E107D9D372BB6826BD81D3542A419D6"},
      // Over one 64 KiB piece: a million 'a's.
      {QByteArray(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f", "7707D6AE4E027C70EEA2A935C2296F21"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input.left(20).toStdString());
    EXPECT_EQ(QV::sha1(c.input), QLatin1String(c.sha1));
    if (c.md5) {
      EXPECT_EQ(QV::md5(c.input), QLatin1String(c.md5));
    } else {
      EXPECT_TRUE(QV::md5(c.input).isNull());
    }
  }
}

TEST(DataDigestTest, HexadecimalTextBothWays) {
  const QByteArray bytes("\x00\xab\x10", 3);
  EXPECT_EQ(QV::hexString(bytes), QStringLiteral("00ab10"));
  EXPECT_EQ(QV::hexString(QByteArray()), QString(""));
  const struct {
    const char *text;
    QByteArray expected; // null: not hexadecimal
  } cases[] = {
      {"00AB10", bytes},    {"00ab10", bytes},    {"00ab1", QByteArray("\x00\xab", 2)},
      {"0g", QByteArray()}, {"", QByteArray("")}, {"zz00", QByteArray()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const QByteArray result = QV::qvDataFromHexString(QString::fromLatin1(c.text));
    EXPECT_EQ(result.isNull(), c.expected.isNull());
    EXPECT_EQ(result, c.expected);
  }
  EXPECT_THROW(QV::qvDataFromHexString(QString()), NSException);
}

} // namespace
