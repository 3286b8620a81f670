#pragma once
// Byte buffers are QByteArray; what the platform's data type adds to them lives here: files and
// Base64.

#include "NSError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Error codes of NSCocoaErrorDomain.
inline constexpr NSInteger NSFileNoSuchFileError = 4;
inline constexpr NSInteger NSFileReadUnknownError = 256;
inline constexpr NSInteger NSFileReadNoPermissionError = 257;
inline constexpr NSInteger NSFileReadNoSuchFileError = 260;
inline constexpr NSInteger NSFileReadTooLargeError = 263;
inline constexpr NSInteger NSFileWriteFileExistsError = 516;
inline constexpr NSInteger NSFileWriteUnknownError = 512;
inline constexpr NSInteger NSFileWriteNoPermissionError = 513;
inline constexpr NSInteger NSFileWriteInvalidFileNameError = 514;
inline constexpr NSInteger NSFileWriteOutOfSpaceError = 640;
inline constexpr NSInteger NSPropertyListReadCorruptError = 3840;
inline constexpr NSInteger NSPropertyListReadUnknownVersionError = 3841;
inline constexpr NSInteger NSPropertyListWriteInvalidError = 3852;
inline constexpr NSInteger NSCompressionFailedError = 5376;
inline constexpr NSInteger NSDecompressionFailedError = 5377;

enum NSDataWritingOptions : NSUInteger {
  NSDataWritingAtomic = 1, // a temporary file moved into place: readers see the old or the new bytes
  NSDataWritingWithoutOverwriting = 2,
};

enum NSDataBase64EncodingOptions : NSUInteger {
  NSDataBase64Encoding64CharacterLineLength = 1,
  NSDataBase64Encoding76CharacterLineLength = 2,
  NSDataBase64EncodingEndLineWithCarriageReturn = 16,
  NSDataBase64EncodingEndLineWithLineFeed = 32,
};

enum NSDataBase64DecodingOptions : NSUInteger {
  NSDataBase64DecodingIgnoreUnknownCharacters = 1,
};

class NSData {
public:
  // Reads the whole file; nullopt with an error (NSCocoaErrorDomain, the POSIX cause underneath).
  [[nodiscard]] static std::optional<QByteArray> dataWithContentsOfFile(const QString &path,
                                                                        NSErrorPtr *error = nullptr);
  [[nodiscard]] static bool writeToFile(const QByteArray &data, const QString &path, NSUInteger options,
                                        NSErrorPtr *error = nullptr);

  static QString base64EncodedString(const QByteArray &data, NSUInteger options = 0);
  // Strict decoding answers nullopt for any character outside the alphabet or bad padding;
  // NSDataBase64DecodingIgnoreUnknownCharacters skips such characters instead.
  static std::optional<QByteArray> dataWithBase64EncodedString(const QString &text, NSUInteger options = 0);
};

namespace platform {

// Writes every byte to the descriptor, resuming after interruptions; false with errno set.
bool writeAll(int fd, const char *bytes, qsizetype length);

// An error in NSCocoaErrorDomain for a failed file operation, with the POSIX error underneath.
NSErrorPtr fileError(NSInteger code, const QString &path, int posixError, const QString &reason = {});

// Files another party put in place (a book package, a handed-over document, a sidecar) are opened
// without blocking and only when they are regular files: a link is followed, then what it names is
// checked, so a FIFO or a device never stalls or floods the reader. The descriptor, or -1 with an
// error (NSFileReadNoSuchFileError for a missing file).
[[nodiscard]] int openForeignFile(const QString &path, NSErrorPtr *error = nullptr);
// The whole of such a file, read no further than `maxBytes` + 1: a longer one fails with
// NSFileReadTooLargeError.
[[nodiscard]] std::optional<QByteArray> dataWithContentsOfForeignFile(const QString &path, qint64 maxBytes,
                                                                      NSErrorPtr *error = nullptr);

} // namespace platform
