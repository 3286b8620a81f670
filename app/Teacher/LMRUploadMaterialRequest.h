#pragma once
// One upload job: the file (bytes in memory, or a stream that makes the whole body), the name the
// server stores it under, its content type, where it goes (the open course or the teacher's
// library), the metadata to apply afterwards and the signed URL the upload task obtains.

#include "EDMediaUploadMaterial.h"
#include "EDUploadStream.h"

#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class LMRMaterial;
class LMRUploadMaterialRequest;
using LMRUploadMaterialRequestPtr = std::shared_ptr<LMRUploadMaterialRequest>;

// Content type codes; the media type each is sent as is contentTypeString().
enum LMRUploadContentType : NSUInteger {
  LMRUploadContentTypeJPEG = 0,
  LMRUploadContentTypePNG = 1,
  LMRUploadContentTypeTabulon = 2,
  LMRUploadContentTypeSpreadsheet = 3,
  LMRUploadContentTypeSlidara = 4,
  LMRUploadContentTypePowerPoint = 5,
  LMRUploadContentTypeDocument = 6,
  LMRUploadContentTypeScriptel = 7,
  LMRUploadContentTypeText = 8,
  LMRUploadContentTypeRTF = 9,
  LMRUploadContentTypePaginet = 10,
  LMRUploadContentTypePDF = 11,
  LMRUploadContentTypeEPUB = 12,
  LMRUploadContentTypeMovique = 13,
  LMRUploadContentTypeUnknown = 14,
};

class LMRUploadMaterialRequest {
public:
  using MaterialUploadResponse = std::function<void(const std::shared_ptr<LMRMaterial> &, const NSErrorPtr &)>;

  // In memory.
  LMRUploadMaterialRequest(const QByteArray &data, const QString &filename, NSUInteger contentType,
                           bool isCourseMaterial);
  // Streamed: the stream makes the whole body and carries its own type.
  LMRUploadMaterialRequest(const EDUploadStreamPtr &uploadStream, bool isCourseMaterial);

  // The code of a file extension (any case; "jpg" is a JPEG); 14 for any other.
  static NSUInteger contentTypeFromFileExtension(const QString &extension);
  // The media type of the job's code; "application/octet-stream" for 14 and above.
  QString contentTypeString() const;
  bool containsCourseServiceURL() const { return !m_serviceUrl.isEmpty(); }

  // The in-memory body, byte for byte: one part with bare line feeds around the job's bytes, its
  // delimiter "------" and `boundary` (the declared boundary is "----" and `boundary`).
  QByteArray multipartBodyWithBoundary(const QString &boundary) const;
  // Its "Content-Type" header value.
  static QString multipartContentTypeWithBoundary(const QString &boundary);

  const QByteArray &data() const { return m_data; }
  void setData(const QByteArray &data) { m_data = data; }
  const EDUploadStreamPtr &uploadStream() const { return m_uploadStream; }
  void setUploadStream(const EDUploadStreamPtr &stream) { m_uploadStream = stream; }
  bool isCourseMaterial() const { return m_isCourseMaterial; }
  void setIsCourseMaterial(bool value) { m_isCourseMaterial = value; }
  const EDMediaUploadMaterialPtr &preUploadMetadata() const { return m_preUploadMetadata; }
  void setPreUploadMetadata(const EDMediaUploadMaterialPtr &metadata) { m_preUploadMetadata = metadata; }
  const QString &serverFilename() const { return m_serverFilename; }
  void setServerFilename(const QString &name) { m_serverFilename = name; }
  NSUInteger contentType() const { return m_contentType; }
  void setContentType(NSUInteger code) { m_contentType = code; }
  float uploadProgress() const { return m_uploadProgress; }
  void setUploadProgress(float progress) { m_uploadProgress = progress; }
  bool isOpenInRequest() const { return m_isOpenInRequest; }
  void setIsOpenInRequest(bool value) { m_isOpenInRequest = value; }
  const NSURL &signedUploadURL() const { return m_signedUploadURL; }
  void setSignedUploadURL(const NSURL &url) { m_signedUploadURL = url; }
  const QString &serviceUrl() const { return m_serviceUrl; }
  void setServiceUrl(const QString &url) { m_serviceUrl = url; }
  const MaterialUploadResponse &materialUploadResponse() const { return m_materialUploadResponse; }
  void setMaterialUploadResponse(MaterialUploadResponse response) { m_materialUploadResponse = std::move(response); }

private:
  QByteArray m_data;
  EDUploadStreamPtr m_uploadStream;
  bool m_isCourseMaterial = false;
  EDMediaUploadMaterialPtr m_preUploadMetadata;
  QString m_serverFilename;
  NSUInteger m_contentType = LMRUploadContentTypeJPEG;
  float m_uploadProgress = 0;
  bool m_isOpenInRequest = false;
  NSURL m_signedUploadURL;
  QString m_serviceUrl;
  MaterialUploadResponse m_materialUploadResponse;
};
