#include "Files/QVStreamingHash.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDataDigest.h"
#include "Foundation/NSException.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunkSize = 65536;

template <QVStreamingHashType Type> class CryptorImpl final : public Cryptor {
public:
  static constexpr std::size_t kLength = Type == QVStreamingHashTypeMD5 ? CC_MD5_DIGEST_LENGTH : CC_SHA1_DIGEST_LENGTH;

  std::size_t digestLength() const override { return kLength; }
  const unsigned char *digestBytes() const override { return m_digest; }
  void update(const void *bytes, std::size_t length) override {
    m_context.update(static_cast<const char *>(bytes), static_cast<qsizetype>(length));
  }
  void finish() override {
    const QByteArray result = m_context.finish();
    std::memcpy(m_digest, result.constData(), kLength);
  }

private:
  NSDataDigest m_context{Type == QVStreamingHashTypeMD5 ? NSDigestAlgorithm::MD5 : NSDigestAlgorithm::SHA1};
  unsigned char m_digest[kLength] = {};
};

// One run: the file is opened by the first read and closed at its end or its first error. Only
// the private queue touches it.
struct HashRun {
  std::unique_ptr<Cryptor> engine;
  QByteArray path;
  dispatch_queue_t privateQueue;
  dispatch_queue_t callerQueue;
  QVStreamingHashCompletion completion;
  std::unique_ptr<char[]> buffer;
  int fd = -1;

  ~HashRun() {
    if (fd >= 0) ::close(fd);
  }

  void deliver(const QByteArray &digest, const NSErrorPtr &error) {
    engine.reset();
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
    if (!completion) return;
    dispatch_async(callerQueue, [completion = std::move(completion), digest, error] { completion(digest, error); });
  }

  void fail(int code) { deliver({}, NSError::errorWithDomain(NSPOSIXErrorDomain, code)); }

  // Reads and hashes one chunk, then queues the next read, so one read is outstanding at a time.
  static void readNext(const std::shared_ptr<HashRun> &run) {
    if (run->fd < 0) {
      // Regular files only: a FIFO or a device named by a book's path would never end.
      NSErrorPtr error;
      run->fd = platform::openForeignFile(QFile::decodeName(run->path), &error);
      if (run->fd < 0) {
        const NSErrorPtr cause = error ? error->underlyingError() : nullptr;
        return run->fail(cause ? int(cause->code()) : EINVAL);
      }
      run->buffer.reset(new char[kChunkSize]);
    }
    ssize_t got;
    do {
      got = ::read(run->fd, run->buffer.get(), kChunkSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return run->fail(errno);
    if (got == 0) {
      run->engine->finish();
      const QByteArray digest(reinterpret_cast<const char *>(run->engine->digestBytes()),
                              static_cast<qsizetype>(run->engine->digestLength()));
      return run->deliver(digest, nullptr);
    }
    run->engine->update(run->buffer.get(), static_cast<std::size_t>(got));
    dispatch_async(run->privateQueue, [run] { readNext(run); });
  }
};

void checkPath(const QString &path) {
  if (path.isNull()) {
    NSAssertionFailure(__func__, __FILE__, __LINE__, QStringLiteral("Invalid parameter not satisfying: path != nil"));
  }
}

QString hexText(const QByteArray &digest) {
  if (digest.isNull()) return {};
  return QString::fromLatin1(digest.toHex().toUpper());
}

} // namespace

std::unique_ptr<Cryptor> Cryptor::create(int type) {
  switch (type) {
  case QVStreamingHashTypeMD5: return std::make_unique<CryptorImpl<QVStreamingHashTypeMD5>>();
  case QVStreamingHashTypeSHA1: return std::make_unique<CryptorImpl<QVStreamingHashTypeSHA1>>();
  default: NSAssertionFailure(__func__, __FILE__, __LINE__, QStringLiteral("Unexpected hash type %1").arg(type));
  }
}

void QVStreamingHashWithFilePath(const QString &path, int type, const dispatch_queue_t &queue,
                                 QVStreamingHashCompletion completion) {
  checkPath(path);
  if (!queue) {
    NSAssertionFailure(__func__, __FILE__, __LINE__, QStringLiteral("Invalid parameter not satisfying: queue != nil"));
  }
  auto run = std::make_shared<HashRun>();
  run->engine = Cryptor::create(type);
  char label[48];
  std::snprintf(label, sizeof label, "QVStreamingHash.%p", static_cast<void *>(run->engine.get()));
  run->privateQueue = dispatch_queue_create(label, DISPATCH_QUEUE_SERIAL);
  run->callerQueue = queue;
  run->completion = std::move(completion);
  if (!path.startsWith(QLatin1Char('/'))) {
    // Only absolute paths open as a channel.
    const NSErrorPtr error = NSError::errorWithDomain(
        QVStreamingHashErrorDomain, 1,
        {{NSLocalizedDescriptionKey, QStringLiteral("dispatch_io_create_with_path() returned NULL")},
         {QStringLiteral("path"), path}});
    dispatch_async(run->privateQueue, [run, error] { run->deliver({}, error); });
    return;
  }
  run->path = QFile::encodeName(path);
  dispatch_async(run->privateQueue, [run] { HashRun::readNext(run); });
}

void QVStreamingHashStringWithFilePath(const QString &path, int type, const dispatch_queue_t &queue,
                                       QVStreamingHashStringCompletion completion) {
  QVStreamingHashWithFilePath(path, type, queue,
                              [completion = std::move(completion)](const QByteArray &digest, const NSErrorPtr &error) {
                                completion(hexText(digest), error);
                              });
}

QByteArray QVStreamingHashWithFilePathSync(const QString &path, int type, NSErrorPtr *error) {
  checkPath(path);
  QByteArray result;
  NSErrorPtr failure;
  dispatch_group_t group = dispatch_group_create();
  dispatch_group_enter(group);
  QVStreamingHashWithFilePath(path, type, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                              [&, group](const QByteArray &digest, const NSErrorPtr &e) {
                                result = digest;
                                failure = e;
                                dispatch_group_leave(group);
                              });
  dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
  NSSetError(error, failure);
  return result;
}

QString QVStreamingHashStringWithFilePathSync(const QString &path, int type, NSErrorPtr *error) {
  return hexText(QVStreamingHashWithFilePathSync(path, type, error));
}
