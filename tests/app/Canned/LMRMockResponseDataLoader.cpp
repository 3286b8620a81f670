#include "LMRMockResponseDataLoader.h"

#include "FixturePaths.h"

#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSLog.h"
#include "Network/LMRQXSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {
// A canned file: {"comment", "url", "responses": [{"comment", "verb", "statusCode", "response"}]}.
std::optional<LMRMockResponseData> readFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QVariant json = NSJSONSerialization::JSONObjectWithData(file.readAll());
  if (json.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap object = json.toMap();
  const QVariant url = object.value(QStringLiteral("url"));
  if (url.typeId() != QMetaType::QString) return std::nullopt;
  LMRMockResponseData data;
  data.comment = object.value(QStringLiteral("comment")).toString();
  data.url = url.toString();
  for (const QVariant &entry : object.value(QStringLiteral("responses")).toList()) {
    const QVariantMap r = entry.toMap();
    data.responses.push_back({r.value(QStringLiteral("comment")).toString(), r.value(QStringLiteral("verb")).toString(),
                              r.value(QStringLiteral("statusCode")).toLongLong(), r.value(QStringLiteral("response"))});
  }
  return data;
}
} // namespace

LMRMockResponseDataLoader &LMRMockResponseDataLoader::sharedInstance() {
  static LMRMockResponseDataLoader loader;
  return loader;
}

QString LMRMockResponseDataLoader::rootDirectory() { return lumora::test::fixturesDirectory() + QStringLiteral("/canned"); }

QStringList LMRMockResponseDataLoader::collectAllJSONTestFiles(const QString &root) {
  QStringList files;
  QStringList folders{root};
  while (!folders.isEmpty()) {
    const QDir dir(folders.takeFirst());
    const auto entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
      if (entry.isDir()) {
        if (!entry.fileName().startsWith(u'_')) folders.append(entry.filePath());
      } else if (entry.suffix().toUpper() == QLatin1String("JSON")) {
        files.append(entry.filePath());
      }
    }
  }
  return files;
}

LMRMockResponseDataLoader::LMRMockResponseDataLoader(const QString &root) {
  for (const QString &path : collectAllJSONTestFiles(root)) {
    auto data = readFile(path);
    if (!data) {
      NSLog("LMRMockResponseDataLoader: skipping %@, no canned answer", path);
      continue;
    }
    m_data[data->url] = std::move(*data);
  }
}

const LMRMockResponse *LMRMockResponseDataLoader::mockDataForRESTDestination(const QString &path,
                                                                             const QString &verb) const {
  const auto it = m_data.find(path);
  if (it == m_data.end()) return nullptr;
  for (const auto &response : it->second.responses)
    if (response.verb == verb) return &response;
  return nullptr;
}

QList<QPair<QByteArray, QByteArray>> LMRMockResponseDataLoader::responseHeaders() {
  QByteArray cookie = "qxauth=" + kLMRMockSessionToken.toLatin1() + "; Version=1; Path=/";
  if (const QString domain = LMRQXSession::cookieDomain(); !domain.isEmpty()) cookie += "; Domain=" + domain.toUtf8();
  cookie += "; HttpOnly";
  return {{"Set-Cookie", cookie}, {"Content-Type", "application/json"}};
}

std::optional<LMRMockResponseTuple> LMRMockResponseDataLoader::mockResponseForRequest(const NSURLRequest &request,
                                                                                      NSErrorPtr *error) const {
  const QString verb = request.HTTPMethod().toUpper();
  const QString path = request.URL().path();
  const LMRMockResponse *canned = mockDataForRESTDestination(path, verb);
  if (!canned || !canned->response.isValid()) {
    if (error)
      *error = NSError::errorWithDomain(
          kLMRUnitTestingErrorDomain, 200,
          {{NSLocalizedDescriptionKey,
            QStringLiteral("Probably missing test data for url:%1 verb:%2\nOr maybe bad formatting").arg(path, verb)}});
    return std::nullopt;
  }
  QByteArray body;
  if (canned->response.typeId() == QMetaType::QString) {
    body = canned->response.toString().toUtf8();
  } else {
    body = NSJSONSerialization::dataWithJSONObject(canned->response, NSJSONWritingFragmentsAllowed, error);
    if (body.isEmpty()) return std::nullopt;
  }
  return LMRMockResponseTuple(std::make_shared<NSHTTPURLResponse>(request.URL(), canned->statusCode, responseHeaders()),
                              body);
}
