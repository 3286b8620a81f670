#include "LumoraTest.h"

#include "Foundation/NSException.h"
#include "Utilities/QVStreamingHash.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>

using namespace lumora::test;

class StreamingHashTest : public LumoraTest {
protected:
  QString write(const QString &name, const QByteArray &bytes) {
    const QString path = dataDir() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }
};

TEST_F(StreamingHashTest, DigestsMatchOneCallHashing) {
  QByteArray big(65536 * 3 + 17, '\0');
  for (qsizetype i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 31 + 7);
  const QByteArray contents[] = {QByteArray(), QByteArray("abc"), big.left(65536), big};
  int n = 0;
  for (const QByteArray &bytes : contents) {
    const QString path = write(QStringLiteral("f%1").arg(n++), bytes);
    for (auto [type, algorithm, length] : {std::tuple{QVStreamingHashTypeMD5, QCryptographicHash::Md5, 32},
                                           std::tuple{QVStreamingHashTypeSHA1, QCryptographicHash::Sha1, 40}}) {
      NSErrorPtr error = NSError::errorWithDomain(QStringLiteral("stale"), 9);
      const QByteArray digest = QVStreamingHashWithFilePathSync(path, type, &error);
      EXPECT_FALSE(error);
      EXPECT_EQ(digest, QCryptographicHash::hash(bytes, algorithm)) << bytes.size();
      const QString text = QVStreamingHashStringWithFilePathSync(path, type, nullptr);
      EXPECT_EQ(text.size(), length);
      EXPECT_EQ(text, QString::fromLatin1(digest.toHex().toUpper()));
    }
  }
}

TEST_F(StreamingHashTest, FailuresAreReported) {
  NSErrorPtr error;
  EXPECT_TRUE(QVStreamingHashWithFilePathSync(dataDir() + QStringLiteral("/missing"), 0, &error).isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
  EXPECT_EQ(error->code(), ENOENT);

  EXPECT_TRUE(QVStreamingHashStringWithFilePathSync(dataDir(), 1, &error).isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), EISDIR);

  EXPECT_TRUE(QVStreamingHashWithFilePathSync(QStringLiteral("relative/file"), 0, &error).isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), QVStreamingHashErrorDomain);
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->userInfo().value(QStringLiteral("path")).toString(), QStringLiteral("relative/file"));

  EXPECT_THROW((void)QVStreamingHashWithFilePathSync(QString(), 0, nullptr), NSException);
  EXPECT_THROW((void)QVStreamingHashWithFilePathSync(dataDir(), 2, nullptr), NSException);
}
