#include "EDUploadStream.h"

#include "Foundation/NSProcessInfo.h"

#include <cerrno>
#include <cstring>

EDUploadStream::EDUploadStream(const QString &fileName, const QString &contentType, std::uint64_t bodyLength)
    : m_fileName(fileName), m_boundary(NSProcessInfo::processInfo()->globallyUniqueString()), m_bodyLength(bodyLength) {
  const QByteArray b = m_boundary.toUtf8();
  m_header = "--" + b + "\r\nContent-Disposition: form-data; name=\"" + kFieldName +
             "\"; filename=" + quotedFileName(fileName) + "\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n";
  m_footer = "\r\n--" + b + "--\r\n";
  m_contentLength = std::uint64_t(m_header.size()) + m_bodyLength + std::uint64_t(m_footer.size());
}

QByteArray EDUploadStream::quotedFileName(const QString &fileName) {
  QString escaped;
  escaped.reserve(fileName.size() + 2);
  escaped += QLatin1Char('"');
  for (const QChar c : fileName) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  escaped += QLatin1Char('"');
  return escaped.toUtf8();
}

QString EDUploadStream::contentTypeValueForHeader() const {
  return QStringLiteral("multipart/form-data; boundary=%1").arg(m_boundary);
}

QString EDUploadStream::contentLengthValueForHeader() const { return QString::number(m_contentLength); }

std::weak_ptr<NSStreamDelegate> EDUploadStream::delegate() const {
  if (!m_delegate.expired()) return m_delegate;
  return std::dynamic_pointer_cast<NSStreamDelegate>(std::const_pointer_cast<NSStream>(weak_from_this().lock()));
}

void EDUploadStream::tell(NSStreamEvent event) {
  if (auto d = delegate().lock()) d->handleEvent(*this, event);
}

void EDUploadStream::open() {
  m_status = NSStreamStatusOpen;
  tell(NSStreamEventOpenCompleted);
}

void EDUploadStream::close() { m_status = NSStreamStatusClosed; }

void EDUploadStream::failBody(const NSErrorPtr &error) {
  m_error = error ? error
                  : NSError::errorWithDomain(
                        NSPOSIXErrorDomain, EIO,
                        {{NSLocalizedDescriptionKey, QStringLiteral("The file to upload could not be read.")}});
  tell(NSStreamEventErrorOccurred);
}

NSInteger EDUploadStream::read(char *buffer, NSUInteger maxLength) {
  if (m_status == NSStreamStatusNotOpen || m_status == NSStreamStatusClosed) return -1;
  if (m_currentPart >= 3) return 0;
  // An empty file has no part to serve: a read of 0 would end the body before its tail.
  if (m_currentPart == 1 && m_bodyLength == 0) m_currentPart = 2;
  std::uint64_t remaining = 0;
  NSInteger result = 0;
  if (m_currentPart == 1) {
    if (maxLength > 0) {
      const NSUInteger wanted = NSUInteger(std::min<std::uint64_t>(maxLength, m_bodyLength - m_currentPartOffset));
      NSErrorPtr error;
      result = readBody(buffer, wanted, &error);
      if (result < 0) {
        failBody(error);
        return -1;
      }
      // Nothing from a file that should have more: it shrank or failed silently.
      if (result == 0) {
        failBody(NSError::errorWithDomain(
            NSPOSIXErrorDomain, EIO,
            {{NSLocalizedDescriptionKey, QStringLiteral("The file to upload ended before its size.")}}));
        return -1;
      }
    }
    remaining = m_bodyLength - m_currentPartOffset - std::uint64_t(result);
  } else {
    const QByteArray &part = m_currentPart == 0 ? m_header : m_footer;
    remaining = std::uint64_t(part.size()) - m_currentPartOffset;
    const std::uint64_t n = std::min<std::uint64_t>(remaining, maxLength);
    std::memcpy(buffer, part.constData() + m_currentPartOffset, size_t(n));
    remaining -= n;
    result = NSInteger(n);
  }
  if (remaining > 0) {
    m_currentPartOffset += std::uint64_t(result);
  } else {
    ++m_currentPart;
    m_currentPartOffset = 0;
    if (m_currentPart == 3) {
      m_status = NSStreamStatusAtEnd;
      tell(NSStreamEventEndEncountered);
    }
  }
  return result;
}
