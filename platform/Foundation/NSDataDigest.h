#pragma once
// MD5, SHA-1 and SHA-256 digests of bytes, whole or fed piece by piece.

#include <QByteArray>
#include <QCryptographicHash>

inline constexpr int CC_MD5_DIGEST_LENGTH = 16;
inline constexpr int CC_SHA1_DIGEST_LENGTH = 20;
inline constexpr int CC_SHA256_DIGEST_LENGTH = 32;

enum class NSDigestAlgorithm { MD5, SHA1, SHA256 };

class NSDataDigest {
public:
  explicit NSDataDigest(NSDigestAlgorithm algorithm);

  void update(const char *bytes, qsizetype length) { m_hash.addData(QByteArrayView(bytes, length)); }
  void update(const QByteArray &bytes) { m_hash.addData(bytes); }
  // The raw digest of everything fed so far; the context starts over afterwards.
  QByteArray finish();
  int digestLength() const { return m_length; }

  static QByteArray MD5(const QByteArray &bytes) { return digest(NSDigestAlgorithm::MD5, bytes); }
  static QByteArray SHA1(const QByteArray &bytes) { return digest(NSDigestAlgorithm::SHA1, bytes); }
  static QByteArray SHA256(const QByteArray &bytes) { return digest(NSDigestAlgorithm::SHA256, bytes); }
  static QByteArray digest(NSDigestAlgorithm algorithm, const QByteArray &bytes);

private:
  QCryptographicHash m_hash;
  int m_length;
};
