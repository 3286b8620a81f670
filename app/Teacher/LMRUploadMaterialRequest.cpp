#include "LMRUploadMaterialRequest.h"

#include <array>

namespace {

struct LMRUploadMaterialRequest_Type {
  const char *extensions[3];
  const char *mediaType;
};

// By code; the extensions are tested in this order.
constexpr std::array<LMRUploadMaterialRequest_Type, 14> LMRUploadMaterialRequest_types{{
    {{"jpeg", "jpg"}, "image/jpeg"},
    {{"png"}, "image/png"},
    {{"tabulon"}, "application/octet-stream"},
    {{"xlsx", "xls"}, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {{"slidara"}, "application/octet-stream"},
    {{"ppt"}, "application/vnd.ms-powerpoint"},
    {{"doc", "docx"}, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {{"scriptel"}, "application/octet-stream"},
    {{"txt"}, "text/plain"},
    {{"rtf"}, "text/rtf"},
    {{"paginet"}, "application/paginet+zip"},
    {{"pdf"}, "application/pdf"},
    {{"epub"}, "application/epub+zip"},
    {{"movique"}, "video/movique"},
}};

} // namespace

LMRUploadMaterialRequest::LMRUploadMaterialRequest(const QByteArray &data, const QString &filename,
                                                   NSUInteger contentType, bool isCourseMaterial)
    : m_data(data), m_isCourseMaterial(isCourseMaterial), m_serverFilename(filename), m_contentType(contentType) {}

LMRUploadMaterialRequest::LMRUploadMaterialRequest(const EDUploadStreamPtr &uploadStream, bool isCourseMaterial)
    : m_uploadStream(uploadStream), m_isCourseMaterial(isCourseMaterial),
      m_serverFilename(uploadStream ? uploadStream->fileName() : QString()) {}

NSUInteger LMRUploadMaterialRequest::contentTypeFromFileExtension(const QString &extension) {
  const QByteArray lower = extension.toLower().toUtf8();
  for (std::size_t code = 0; code < LMRUploadMaterialRequest_types.size(); ++code)
    for (const char *known : LMRUploadMaterialRequest_types[code].extensions)
      if (known && lower == known) return NSUInteger(code);
  return LMRUploadContentTypeUnknown;
}

QString LMRUploadMaterialRequest::contentTypeString() const {
  if (m_contentType >= LMRUploadMaterialRequest_types.size()) return QStringLiteral("application/octet-stream");
  return QString::fromLatin1(LMRUploadMaterialRequest_types[m_contentType].mediaType);
}

QByteArray LMRUploadMaterialRequest::multipartBodyWithBoundary(const QString &boundary) const {
  const QByteArray delimiter = "------" + boundary.toUtf8();
  QByteArray body;
  body.reserve(m_data.size() + 256);
  body += delimiter + "\nContent-Disposition: form-data; name=\"" + EDUploadStream::kFieldName +
          "\"; filename=" + EDUploadStream::quotedFileName(m_serverFilename) +
          "\nContent-Type: " + contentTypeString().toUtf8() + "\n\n";
  body += m_data;
  body += "\n" + delimiter + "--\n";
  return body;
}

QString LMRUploadMaterialRequest::multipartContentTypeWithBoundary(const QString &boundary) {
  return QStringLiteral("multipart/form-data; boundary=----%1").arg(boundary);
}
