#include "NSDataCompression.h"

#include "NSData.h"

#include <zlib.h>

#include <limits>

namespace {

constexpr int kRawWindow = -15;
constexpr int kGzipWindow = 15 + 16;
constexpr qsizetype kStep = 16384;

NSErrorPtr compressionError(NSInteger code, const QString &reason) {
  return NSError::errorWithDomain(
      NSCocoaErrorDomain, code,
      {{NSLocalizedDescriptionKey, code == NSCompressionFailedError
                                       ? QStringLiteral("The data couldn't be compressed.")
                                       : QStringLiteral("The data couldn't be decompressed.")},
       {NSLocalizedFailureReasonErrorKey, reason}});
}

QString zlibReason(const z_stream &stream, int status) {
  if (stream.msg) return QString::fromLatin1(stream.msg);
  return QStringLiteral("zlib status %1").arg(status);
}

std::optional<QByteArray> compress(const QByteArray &data, int windowBits, int level, int memLevel, NSErrorPtr *error) {
  z_stream stream{};
  int status = deflateInit2(&stream, level, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) {
    NSSetError(error, compressionError(NSCompressionFailedError, zlibReason(stream, status)));
    return std::nullopt;
  }
  QByteArray out;
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  qsizetype inputLeft = data.size();
  do {
    const uInt chunk = uInt(std::min<qsizetype>(inputLeft, std::numeric_limits<uInt>::max() / 2));
    stream.avail_in = chunk;
    inputLeft -= chunk;
    const int flush = inputLeft ? Z_NO_FLUSH : Z_FINISH;
    do {
      const qsizetype used = out.size();
      out.resize(used + kStep);
      stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
      stream.avail_out = uInt(kStep);
      status = deflate(&stream, flush);
      out.resize(used + kStep - qsizetype(stream.avail_out));
      if (status == Z_STREAM_ERROR) {
        deflateEnd(&stream);
        NSSetError(error, compressionError(NSCompressionFailedError, zlibReason(stream, status)));
        return std::nullopt;
      }
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  } while (inputLeft > 0);
  deflateEnd(&stream);
  return out;
}

std::optional<QByteArray> expand(const QByteArray &data, int windowBits, qsizetype maxOutput, NSErrorPtr *error) {
  z_stream stream{};
  int status = inflateInit2(&stream, windowBits);
  if (status != Z_OK) {
    NSSetError(error, compressionError(NSDecompressionFailedError, zlibReason(stream, status)));
    return std::nullopt;
  }
  QByteArray out;
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  qsizetype inputLeft = data.size();
  auto failed = [&](const QString &reason) -> std::optional<QByteArray> {
    inflateEnd(&stream);
    NSSetError(error, compressionError(NSDecompressionFailedError, reason));
    return std::nullopt;
  };
  for (;;) {
    if (stream.avail_in == 0 && inputLeft > 0) {
      const uInt chunk = uInt(std::min<qsizetype>(inputLeft, std::numeric_limits<uInt>::max() / 2));
      stream.avail_in = chunk;
      inputLeft -= chunk;
    }
    if (out.size() >= maxOutput) {
      // Full: one more byte would pass the cap unless the stream ends right here.
      char probe = 0;
      stream.next_out = reinterpret_cast<Bytef *>(&probe);
      stream.avail_out = 1;
      status = inflate(&stream, Z_SYNC_FLUSH);
      if (status == Z_STREAM_END && stream.avail_out == 1) break;
      if (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) {
        if (stream.avail_out == 0) {
          return failed(QStringLiteral("The inflated data exceeds the limit of %1 bytes").arg(maxOutput));
        }
      }
      if (status != Z_OK) return failed(zlibReason(stream, status));
      continue;
    }
    const qsizetype used = out.size();
    const qsizetype room = std::min<qsizetype>(kStep, maxOutput - used);
    out.resize(used + room);
    stream.next_out = reinterpret_cast<Bytef *>(out.data() + used);
    stream.avail_out = uInt(room);
    status = inflate(&stream, Z_SYNC_FLUSH);
    out.resize(used + room - qsizetype(stream.avail_out));
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && inputLeft == 0) {
      return failed(QStringLiteral("The compressed data ends before its stream does"));
    }
    if (status != Z_OK && status != Z_BUF_ERROR) return failed(zlibReason(stream, status));
  }
  inflateEnd(&stream);
  return out;
}

} // namespace

std::optional<QByteArray> NSDataCompression::deflateRaw(const QByteArray &data, int level, int memLevel,
                                                        NSErrorPtr *error) {
  return compress(data, kRawWindow, level, memLevel, error);
}

std::optional<QByteArray> NSDataCompression::inflateRaw(const QByteArray &data, qsizetype maxOutput,
                                                        NSErrorPtr *error) {
  return expand(data, kRawWindow, maxOutput, error);
}

std::optional<QByteArray> NSDataCompression::gzip(const QByteArray &data, int level, NSErrorPtr *error) {
  return compress(data, kGzipWindow, level, 8, error);
}

std::optional<QByteArray> NSDataCompression::gunzip(const QByteArray &data, qsizetype maxOutput, NSErrorPtr *error) {
  return expand(data, kGzipWindow, maxOutput, error);
}
