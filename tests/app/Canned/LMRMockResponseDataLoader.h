#pragma once
// Canned answers of the teacher web API, for tests of its callers: JSON files below
// tests/fixtures/canned (folders beginning with "_" skipped), each naming a URL path and, per
// method, a status and a body. Every answer carries a placeholder session cookie in the form the
// login reads. Test builds only.

#include "Foundation/NSError.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/NSURLResponse.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <vector>

inline const QString kLMRUnitTestingErrorDomain = QStringLiteral("com.zelvar.lumora.unittesting");
inline const QString kLMRMockSessionToken = QStringLiteral("mockSessValz1");

struct LMRMockResponse {
  QString comment;
  QString verb; // in capitals
  qint64 statusCode = 0;
  QVariant response; // a JSON object or value, or text
};

struct LMRMockResponseData {
  QString comment;
  QString url; // the path it answers, exactly
  std::vector<LMRMockResponse> responses;
};

struct LMRMockResponseTuple {
  LMRMockResponseTuple()
      : response(std::make_shared<NSHTTPURLResponse>(NSURL(), 0, QList<QPair<QByteArray, QByteArray>>())) {}
  LMRMockResponseTuple(NSHTTPURLResponsePtr r, QByteArray d) : response(std::move(r)), data(std::move(d)) {}
  NSHTTPURLResponsePtr response;
  QByteArray data;
};

class LMRMockResponseDataLoader {
public:
  // Loaded on first use.
  static LMRMockResponseDataLoader &sharedInstance();

  const std::map<QString, LMRMockResponseData> &mockDataDictionary() const { return m_data; }
  // The canned answer to the request's method and path, or none with `error` set.
  std::optional<LMRMockResponseTuple> mockResponseForRequest(const NSURLRequest &request, NSErrorPtr *error) const;
  const LMRMockResponse *mockDataForRESTDestination(const QString &path, const QString &verb) const;
  // The header fields of every canned answer.
  static QList<QPair<QByteArray, QByteArray>> responseHeaders();
  // The canned files, in the order they are read.
  static QStringList collectAllJSONTestFiles(const QString &root = rootDirectory());
  static QString rootDirectory();

  // Reads the files below `root`; later files for the same path replace earlier ones.
  explicit LMRMockResponseDataLoader(const QString &root = rootDirectory());

private:
  std::map<QString, LMRMockResponseData> m_data;
};
