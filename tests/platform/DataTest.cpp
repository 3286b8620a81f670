#include "LumoraTest.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDataCompression.h"
#include "Foundation/NSDataDigest.h"

#include <QFile>
#include <QRandomGenerator>

#include <sys/stat.h>

using namespace lumora::test;

class DataTest : public LumoraTest {};

TEST_F(DataTest, DigestsWholeAndIncremental) {
  const struct {
    NSDigestAlgorithm algorithm;
    const char *ofAbc;
    int length;
  } cases[] = {
      {NSDigestAlgorithm::MD5, "900150983cd24fb0d6963f7d28e17f72", CC_MD5_DIGEST_LENGTH},
      {NSDigestAlgorithm::SHA1, "a9993e364706816aba3e25717850c26c9cd0d89d", CC_SHA1_DIGEST_LENGTH},
      {NSDigestAlgorithm::SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       CC_SHA256_DIGEST_LENGTH},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(NSDataDigest::digest(c.algorithm, "abc").toHex(), QByteArray(c.ofAbc));
    NSDataDigest context(c.algorithm);
    EXPECT_EQ(context.digestLength(), c.length);
    context.update("a", 1);
    context.update(QByteArray("bc"));
    EXPECT_EQ(context.finish().toHex(), QByteArray(c.ofAbc));
  }
}

TEST_F(DataTest, Base64StrictAndTolerant) {
  EXPECT_EQ(NSData::base64EncodedString(QByteArray("\x00\xff", 2)), QStringLiteral("AP8="));
  EXPECT_EQ(NSData::base64EncodedString(QByteArray(50, 'x'), NSDataBase64Encoding64CharacterLineLength).count(u'\n'),
            1);
  const QByteArray zeroFF("\x00\xff", 2);
  const struct {
    const char *text;
    NSUInteger options;
    std::optional<QByteArray> bytes;
  } cases[] = {
      {"AP8=", 0, zeroFF},
      {"AP8", 0, std::nullopt},   // padding required
      {"AP 8=", 0, std::nullopt}, // white space is unknown here
      {"A*P8=", 0, std::nullopt},
      {"AP8=", NSDataBase64DecodingIgnoreUnknownCharacters, zeroFF},
      {"A P\n8*", NSDataBase64DecodingIgnoreUnknownCharacters, zeroFF},
      {"QQ", NSDataBase64DecodingIgnoreUnknownCharacters, QByteArray("A")},
      {"Q", NSDataBase64DecodingIgnoreUnknownCharacters, std::nullopt},
      {"", 0, QByteArray()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NSData::dataWithBase64EncodedString(QString::fromLatin1(c.text), c.options), c.bytes);
  }
}

TEST_F(DataTest, DeflateAndGzipRoundTripsAndTheCap) {
  QByteArray text;
  for (int i = 0; i < 5000; ++i)
    text += "course " + QByteArray::number(i % 97) + ' ';
  QByteArray noise(70000, Qt::Uninitialized);
  QRandomGenerator rng(7);
  for (char &b : noise)
    b = char(rng.bounded(256));

  for (const QByteArray &input : {text, noise, QByteArray("x")}) {
    const auto raw = NSDataCompression::deflateRaw(input);
    ASSERT_TRUE(raw);
    EXPECT_EQ(NSDataCompression::inflateRaw(*raw, input.size()), input); // exactly at the cap
    const auto gz = NSDataCompression::gzip(input);
    ASSERT_TRUE(gz);
    EXPECT_TRUE(gz->startsWith("\x1f\x8b"));
    EXPECT_EQ(NSDataCompression::gunzip(*gz, 1 << 20), input);
    EXPECT_FALSE(NSDataCompression::inflateRaw(*gz, 1 << 20)); // a gzip file is no raw stream
  }

  // A bomb: 10 MB of zeros stops at the cap with an error.
  const auto bomb = NSDataCompression::deflateRaw(QByteArray(10 << 20, '\0'));
  ASSERT_TRUE(bomb);
  EXPECT_LT(bomb->size(), 20000);
  NSErrorPtr error;
  EXPECT_FALSE(NSDataCompression::inflateRaw(*bomb, 1 << 20, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSDecompressionFailedError);
  EXPECT_TRUE(error->localizedFailureReason().contains(QStringLiteral("limit")));

  const auto raw = NSDataCompression::deflateRaw(text);
  for (const QByteArray &bad : {raw->left(raw->size() / 2), QByteArray("\xff\xff\xff garbage"), QByteArray()}) {
    error.reset();
    EXPECT_FALSE(NSDataCompression::inflateRaw(bad, 1 << 20, &error));
    EXPECT_TRUE(error);
  }
}

// Files another party put in place are read only when regular, and never past their limit: a link
// is followed to what it names, so a link to a device or a FIFO fails at once instead of flooding
// or blocking the reader.
TEST_F(DataTest, ForeignFilesAreRegularAndBounded) {
  const QString dir = dataDir();
  ASSERT_TRUE(NSData::writeToFile("12345", dir + "/five", 0));
  ASSERT_TRUE(QFile::link(dir + "/five", dir + "/link-to-five"));
  ASSERT_TRUE(QFile::link("/dev/zero", dir + "/link-to-zero"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(dir + "/fifo", dir + "/link-to-fifo"));
  const struct {
    const char *name;
    qint64 limit;
    std::optional<QByteArray> bytes;
    NSInteger code;
  } cases[] = {
      {"five", 5, QByteArray("12345"), 0},
      {"five", 4, std::nullopt, NSFileReadTooLargeError},
      {"link-to-five", 5, QByteArray("12345"), 0},
      {"link-to-zero", 5, std::nullopt, NSFileReadUnknownError},
      {"fifo", 5, std::nullopt, NSFileReadUnknownError},
      {"link-to-fifo", 5, std::nullopt, NSFileReadUnknownError},
      {".", 5, std::nullopt, NSFileReadUnknownError},
      {"missing", 5, std::nullopt, NSFileReadNoSuchFileError},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
    NSErrorPtr error;
    const auto bytes = platform::dataWithContentsOfForeignFile(dir + "/" + c.name, c.limit, &error);
    EXPECT_EQ(bytes, c.bytes);
    if (c.code) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), c.code);
    }
  }
}
