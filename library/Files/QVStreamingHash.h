#pragma once
// MD5 or SHA-1 of a file read as a stream in chunks of 64 KiB, without loading the file. The reads
// and the digest run on a private serial queue; the completion runs on the caller's queue.

#include "Foundation/NSError.h"
#include "Foundation/dispatch.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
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

// Digest (null on failure) and error (null on success).
using QVStreamingHashCompletion = std::function<void(const QByteArray &digest, const NSErrorPtr &error)>;
// Upper-case hexadecimal text (null on failure) and error.
using QVStreamingHashStringCompletion = std::function<void(const QString &hash, const NSErrorPtr &error)>;

// Hashes the file and calls `completion` exactly once on `queue`. Errors: NSPOSIXErrorDomain with
// the error number when opening or reading fails (the partial digest is dropped); "QVStreamingHash"
// code 1, with the path under "path", when the path cannot be opened as a channel (relative).
// A null path or queue, or an unknown type, is a programming error.
void QVStreamingHashWithFilePath(const QString &path, int type, const dispatch_queue_t &queue,
                                 QVStreamingHashCompletion completion);
// The same with the digest as text: 32 characters for MD5, 40 for SHA-1.
void QVStreamingHashStringWithFilePath(const QString &path, int type, const dispatch_queue_t &queue,
                                       QVStreamingHashStringCompletion completion);

// Wait for the hash run on a global queue: the digest, or null with the error. Not to be called
// from a queue the completion needs.
[[nodiscard]] QByteArray QVStreamingHashWithFilePathSync(const QString &path, int type, NSErrorPtr *error);
[[nodiscard]] QString QVStreamingHashStringWithFilePathSync(const QString &path, int type, NSErrorPtr *error);
