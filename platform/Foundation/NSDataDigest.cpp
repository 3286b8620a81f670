#include "NSDataDigest.h"

namespace {

QCryptographicHash::Algorithm qtAlgorithm(NSDigestAlgorithm algorithm) {
  switch (algorithm) {
  case NSDigestAlgorithm::MD5: return QCryptographicHash::Md5;
  case NSDigestAlgorithm::SHA1: return QCryptographicHash::Sha1;
  case NSDigestAlgorithm::SHA256: return QCryptographicHash::Sha256;
  }
  return QCryptographicHash::Sha256;
}

} // namespace

NSDataDigest::NSDataDigest(NSDigestAlgorithm algorithm)
    : m_hash(qtAlgorithm(algorithm)), m_length(QCryptographicHash::hashLength(qtAlgorithm(algorithm))) {}

QByteArray NSDataDigest::finish() {
  QByteArray result = m_hash.result();
  m_hash.reset();
  return result;
}

QByteArray NSDataDigest::digest(NSDigestAlgorithm algorithm, const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, qtAlgorithm(algorithm));
}
