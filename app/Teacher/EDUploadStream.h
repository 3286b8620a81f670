#pragma once
// The body of a streamed upload as an input stream: the multipart head, the file bytes from the
// subclass, then the closing boundary, never holding the file. Read once; each read serves one
// part only. Sizes are 64-bit, so a file over 4 GiB streams whole.

#include "Foundation/NSStream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class EDUploadStream;
using EDUploadStreamPtr = std::shared_ptr<EDUploadStream>;

class EDUploadStream : public NSInputStream, public NSStreamDelegate {
public:
  // The form field of the one file part.
  static constexpr char kFieldName[] = "uploadMaterialInputName";

  EDUploadStream(const QString &fileName, const QString &contentType, std::uint64_t bodyLength);

  // The file name as a quoted value of a part head: '"' and '\' escaped with a backslash, line
  // breaks and other control characters dropped, so that no name can end the head or add a field.
  static QByteArray quotedFileName(const QString &fileName);

  const QString &fileName() const { return m_fileName; }
  const QString &boundary() const { return m_boundary; }
  std::uint64_t contentLength() const { return m_contentLength; }
  std::uint64_t bodyLength() const { return m_bodyLength; }
  const QByteArray &header() const { return m_header; }
  const QByteArray &footer() const { return m_footer; }
  int currentPart() const { return m_currentPart; }
  std::uint64_t currentPartOffset() const { return m_currentPartOffset; }

  // The request's header values: "multipart/form-data; boundary=..." and the decimal length.
  QString contentTypeValueForHeader() const;
  QString contentLengthValueForHeader() const;

  void open() override;
  void close() override;
  NSInteger read(char *buffer, NSUInteger maxLength) override;
  bool hasBytesAvailable() const override { return m_status != NSStreamStatusNotOpen; }
  NSStreamStatus streamStatus() const override { return m_status; }
  NSErrorPtr streamError() const override { return m_error; }
  // None sets the stream itself back as its delegate.
  void setDelegate(std::weak_ptr<NSStreamDelegate> delegate) override { m_delegate = std::move(delegate); }
  std::weak_ptr<NSStreamDelegate> delegate() const override;
  // Read where it is called: nothing to schedule.
  void scheduleInRunLoop(const std::shared_ptr<NSRunLoop> &, const QString &) override {}
  void removeFromRunLoop(const std::shared_ptr<NSRunLoop> &, const QString &) override {}

protected:
  // Up to `maxLength` file bytes from `currentPartOffset()`: the count, or a negative number on
  // failure (with the error in `error`, when known).
  virtual NSInteger readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *error) = 0;

private:
  void tell(NSStreamEvent event);
  void failBody(const NSErrorPtr &error);

  QString m_fileName;
  QString m_boundary;
  std::uint64_t m_bodyLength;
  std::uint64_t m_contentLength;
  QByteArray m_header;
  QByteArray m_footer;
  NSStreamStatus m_status = NSStreamStatusNotOpen;
  int m_currentPart = 0;
  std::uint64_t m_currentPartOffset = 0;
  std::weak_ptr<NSStreamDelegate> m_delegate;
  NSErrorPtr m_error;
};
