#include "Utilities/QVStreamingHash.h"

#include "Foundation/NSException.h"

#include "Foundation/NSDataDigest.h"

#include <cerrno>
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

[[noreturn]] void assertionFailure(const QString &reason) {
  NSException::raise(NSInternalInconsistencyException, reason);
}

} // namespace

std::unique_ptr<Cryptor> Cryptor::create(int type) {
  switch (type) {
  case QVStreamingHashTypeMD5: return std::make_unique<CryptorImpl<QVStreamingHashTypeMD5>>();
  case QVStreamingHashTypeSHA1: return std::make_unique<CryptorImpl<QVStreamingHashTypeSHA1>>();
  default: assertionFailure(QStringLiteral("Unexpected hash type %1").arg(type));
  }
}

QByteArray QVStreamingHashWithFilePathSync(const QString &path, int type, NSErrorPtr *error) {
  if (path.isNull()) assertionFailure(QStringLiteral("Invalid parameter not satisfying: path != nil"));
  std::unique_ptr<Cryptor> engine = Cryptor::create(type);
  NSSetError(error, nullptr);
  if (!path.startsWith(QLatin1Char('/'))) {
    NSSetError(error, NSError::errorWithDomain(
                          QVStreamingHashErrorDomain, 1,
                          {{NSLocalizedDescriptionKey, QStringLiteral("dispatch_io_create_with_path() returned NULL")},
                           {QStringLiteral("path"), path}}));
    return {};
  }
  const QByteArray file = path.toLocal8Bit();
  const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    NSSetError(error, NSError::errorWithDomain(NSPOSIXErrorDomain, errno));
    return {};
  }
  // One read of at most a chunk outstanding; each chunk is fed to the digest in place.
  std::unique_ptr<char[]> buffer(new char[kChunkSize]);
  int failure = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.get(), kChunkSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (got == 0) break;
    engine->update(buffer.get(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (failure != 0) {
    NSSetError(error, NSError::errorWithDomain(NSPOSIXErrorDomain, failure));
    return {};
  }
  engine->finish();
  return QByteArray(reinterpret_cast<const char *>(engine->digestBytes()),
                    static_cast<qsizetype>(engine->digestLength()));
}

QString QVStreamingHashStringWithFilePathSync(const QString &path, int type, NSErrorPtr *error) {
  const QByteArray digest = QVStreamingHashWithFilePathSync(path, type, error);
  if (digest.isNull()) return {};
  return QString::fromLatin1(digest.toHex().toUpper());
}
