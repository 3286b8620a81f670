#pragma once
// MD5 or SHA-1 of a file read as a stream in chunks of 64 KiB, without loading the file.

#include "Foundation/NSError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

enum QVStreamingHashType : int {
  QVStreamingHashTypeMD5 = 0,
  QVStreamingHashTypeSHA1 = 1,
};

inline const QString QVStreamingHashErrorDomain = QStringLiteral("QVStreamingHash");

// The digest engine of one run.
class Cryptor {
public:
  virtual ~Cryptor() = default;
  virtual std::size_t digestLength() const = 0;
  virtual const unsigned char *digestBytes() const = 0;
  virtual void update(const void *bytes, std::size_t length) = 0;
  virtual void finish() = 0;

  // The engine for `type`; an unknown type is a programming error.
  static std::unique_ptr<Cryptor> create(int type);
};

// The digest, or null with the error: NSPOSIXErrorDomain with the error number when opening or
// reading fails; "QVStreamingHash" code 1 when the path cannot be opened as a channel (relative).
[[nodiscard]] QByteArray QVStreamingHashWithFilePathSync(const QString &path, int type, NSErrorPtr *error);
// The same as upper-case hexadecimal text (32 characters for MD5, 40 for SHA-1).
[[nodiscard]] QString QVStreamingHashStringWithFilePathSync(const QString &path, int type, NSErrorPtr *error);
