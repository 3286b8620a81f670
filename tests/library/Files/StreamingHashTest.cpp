#include "LumoraTest.h"

#include "Files/QVStreamingHash.h"
#include "Foundation/NSException.h"
#include "Foundation/NSThread.h"
#include "Foundation/dispatch.h"

#include <QCryptographicHash>
#include <QFile>

#include <atomic>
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

// The asynchronous forms call back exactly once, on the queue they were given, for success and
// for every failure.
TEST_F(StreamingHashTest, CompletionRunsOnceOnTheGivenQueue) {
  const QByteArray bytes(65536 * 2 + 5, 'x');
  const QString file = write(QStringLiteral("async"), bytes);
  const struct {
    QString path;
    int type;
    QString domain;
    NSInteger code;
  } cases[] = {
      {file, QVStreamingHashTypeSHA1, QString(), 0},
      {dataDir() + QStringLiteral("/missing"), QVStreamingHashTypeMD5, NSPOSIXErrorDomain, ENOENT},
      {dataDir(), QVStreamingHashTypeMD5, NSPOSIXErrorDomain, EISDIR},
      {QStringLiteral("relative"), QVStreamingHashTypeMD5, QVStreamingHashErrorDomain, 1},
  };
  const dispatch_queue_t serial = dispatch_queue_create("hash-results");
  for (const auto &c : cases) {
    // On the main queue, with the data form.
    int calls = 0;
    bool onMain = false;
    QByteArray digest("stale");
    NSErrorPtr error;
    QVStreamingHashWithFilePath(c.path, c.type, dispatch_get_main_queue(),
                                [&](const QByteArray &d, const NSErrorPtr &e) {
                                  ++calls;
                                  onMain = NSThread::isMainThread();
                                  digest = d;
                                  error = e;
                                });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    for (int i = 0; i < 5; ++i)
      waitForOtherThreads();
    EXPECT_EQ(calls, 1) << qPrintable(c.path);
    EXPECT_TRUE(onMain);
    if (c.domain.isNull()) {
      EXPECT_FALSE(error);
      EXPECT_EQ(digest, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
    } else {
      ASSERT_TRUE(error) << qPrintable(c.path);
      EXPECT_EQ(error->domain(), c.domain);
      EXPECT_EQ(error->code(), c.code);
      EXPECT_TRUE(digest.isNull());
    }

    // On a private serial queue, with the text form.
    std::atomic<int> textCalls = 0;
    std::atomic<bool> onQueue = false;
    QString text;
    QVStreamingHashStringWithFilePath(c.path, c.type, serial, [&](const QString &t, const NSErrorPtr &) {
      onQueue = dispatch_get_current_queue() == serial;
      text = t;
      ++textCalls;
    });
    ASSERT_TRUE(runUntil([&] { return textCalls > 0; }));
    dispatch_sync(serial, [] {});
    EXPECT_EQ(textCalls, 1);
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(text, c.domain.isNull() ? QString::fromLatin1(digest.toHex().toUpper()) : QString());
  }
}
