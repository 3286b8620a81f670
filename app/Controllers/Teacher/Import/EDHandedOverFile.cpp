#include "Controllers/Teacher/Import/EDHandedOverFile.h"

#include "Teacher/LMRUploadMaterialRequest.h"

#include "Foundation/NSPathUtilities.h"

#include <QFileInfo>

#include <cstring>

namespace {

// The file's bytes as the body of the multipart form; reads go to the shared handle at the
// stream's offset, so nothing but the handle is kept.
class EDHandedOverFile_Stream final : public EDUploadStream {
public:
  EDHandedOverFile_Stream(std::shared_ptr<QFile> handle, const QString &name, const QString &type, qint64 size)
      : EDUploadStream(name, type, std::uint64_t(size)), m_handle(std::move(handle)) {}

protected:
  NSInteger readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *error) override {
    const std::uint64_t left = bodyLength() - currentPartOffset();
    const qint64 wanted = qint64(std::min<std::uint64_t>(left, maxLength));
    if (wanted == 0) return 0;
    const qint64 got = m_handle->seek(qint64(currentPartOffset())) ? m_handle->read(buffer, wanted) : -1;
    // A file that shrank under the upload ends it as a failure, never as a shorter success.
    if (got <= 0) {
      if (error)
        *error = NSError::errorWithDomain(QStringLiteral("NSCocoaErrorDomain"), 256,
                                          {{QStringLiteral("NSLocalizedDescription"), m_handle->errorString()}});
      return -1;
    }
    return NSInteger(got);
  }

private:
  std::shared_ptr<QFile> m_handle;
};

bool EDHandedOverFile_startsWith(const QByteArray &head, const char *magic) {
  return head.startsWith(QByteArray::fromRawData(magic, qsizetype(std::strlen(magic))));
}

} // namespace

QString EDHandedOverFile::inboxDirectory() { return NSHomeDirectory() + QStringLiteral("/Documents/Inbox/"); }

EDHandedOverFilePtr EDHandedOverFile::take(const NSURL &url, Refusal *refusal) {
  *refusal = Refusal::Unreadable;
  if (url.isNil() || !url.isFileURL()) return nullptr;
  const QFileInfo given(url.path());
  const QString inbox = QFileInfo(inboxDirectory()).canonicalFilePath();
  const QString resolved = given.canonicalFilePath();
  if (inbox.isEmpty() || resolved.isEmpty() || !resolved.startsWith(inbox + QLatin1Char('/'))) return nullptr;
  const QFileInfo target(resolved);
  // Pipes, devices and folders are no documents: only a regular file is opened (a FIFO would block).
  if (!target.isFile() || target.isSymLink()) return nullptr;
  auto handle = std::make_unique<QFile>(resolved);
  if (!handle->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return nullptr;
  // Sized by the handle: the name may have been swapped since it was looked at.
  const qint64 size = handle->size();
  if (size > kMaximumSize) {
    *refusal = Refusal::TooLarge;
    return nullptr;
  }
  const QByteArray head = handle->read(kSniffLength);
  *refusal = Refusal::None;
  return std::make_shared<EDHandedOverFile>(std::move(handle), given.fileName(), given.suffix(), size, head);
}

EDHandedOverFile::EDHandedOverFile(std::unique_ptr<QFile> handle, QString displayName, QString extension, qint64 size,
                                   QByteArray head)
    : m_handle(std::move(handle)), m_displayName(std::move(displayName)), m_extension(std::move(extension)),
      m_size(size), m_head(std::move(head)) {}

QString EDHandedOverFile::sniffedExtension(const QByteArray &head) {
  if (EDHandedOverFile_startsWith(head, "%PDF-")) return QStringLiteral("pdf");
  if (EDHandedOverFile_startsWith(head, "\x89PNG\r\n\x1a\n")) return QStringLiteral("png");
  if (EDHandedOverFile_startsWith(head, "\xff\xd8\xff")) return QStringLiteral("jpg");
  if (EDHandedOverFile_startsWith(head, "PK\x03\x04")) {
    // A book package names its kind in a first stored entry called "mimetype".
    if (head.mid(30, 8) == "mimetype" && head.mid(38, 20) == "application/epub+zip") return QStringLiteral("epub");
    return QStringLiteral("zip");
  }
  if (head.isEmpty()) return {};
  for (const char c : head)
    if ((unsigned char)c < 0x20 && c != '\n' && c != '\r' && c != '\t') return {};
  // The sniffed bytes may end inside a character.
  const QByteArray whole = head.size() == kSniffLength ? head.left(head.size() - 3) : head;
  return QString::fromUtf8(whole).contains(QChar::ReplacementCharacter) ? QString() : QStringLiteral("txt");
}

QString EDHandedOverFile::effectiveExtension() const {
  if (LMRUploadMaterialRequest::contentTypeFromFileExtension(m_extension) != LMRUploadContentTypeUnknown ||
      m_extension == QLatin1String("zip"))
    return m_extension;
  const QString sniffed = sniffedExtension(m_head);
  return sniffed.isEmpty() ? m_extension : sniffed;
}

EDUploadStreamPtr EDHandedOverFile::uploadStream(const QString &serverFileName, const QString &contentType) {
  return std::make_shared<EDHandedOverFile_Stream>(m_handle, serverFileName, contentType, m_size);
}
