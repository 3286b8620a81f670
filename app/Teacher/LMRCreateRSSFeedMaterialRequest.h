#pragma once
// The body that subscribes a course to a feed: {"feedUrl": ...}.

#include "LMRModelObject.h"

class LMRCreateRSSFeedMaterialRequest;
using LMRCreateRSSFeedMaterialRequestPtr = std::shared_ptr<LMRCreateRSSFeedMaterialRequest>;

class LMRCreateRSSFeedMaterialRequest : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRCreateRSSFeedMaterialRequest)
public:
  LMRCreateRSSFeedMaterialRequest() = default;
  explicit LMRCreateRSSFeedMaterialRequest(const QString &feedUrl) { setString(QStringLiteral("feedUrl"), feedUrl); }

  QString feedUrl() const { return stringValue(QStringLiteral("feedUrl")); }
};
