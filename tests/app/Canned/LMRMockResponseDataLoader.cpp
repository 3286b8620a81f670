#include "LMRMockResponseDataLoader.h"

LMRMockResponseDataLoader &LMRMockResponseDataLoader::sharedInstance() {
  static LMRMockResponseDataLoader loader;
  return loader;
}

QString LMRMockResponseDataLoader::rootDirectory() { return QStringLiteral(LUMORA_FIXTURES "/canned"); }

LMRMockResponseDataLoader::LMRMockResponseDataLoader(const QString &root) { (void)root; }

std::optional<LMRMockResponseTuple> LMRMockResponseDataLoader::mockResponseForRequest(const NSURLRequest &request,
                                                                                      NSErrorPtr *error) const {
  (void)request, (void)error;
  return std::nullopt;
}

const LMRMockResponse *LMRMockResponseDataLoader::mockDataForRESTDestination(const QString &path,
                                                                             const QString &verb) const {
  (void)path, (void)verb;
  return nullptr;
}

QList<QPair<QByteArray, QByteArray>> LMRMockResponseDataLoader::responseHeaders() { return {}; }

QStringList LMRMockResponseDataLoader::collectAllJSONTestFiles(const QString &root) {
  (void)root;
  return {};
}
