#include "LMRReorderedPost.h"

const LMRModelClass &LMRReorderedPost::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRReorderedPost>(
      QStringLiteral("LMRReorderedPost"), nullptr,
      {text(QStringLiteral("externalId")), text(QStringLiteral("ownerExternalId")), number(QStringLiteral("rank"))});
  return cls;
}

LMRReorderedPostPtr LMRReorderedPost::initWithPost(const LMRPostPtr &post) {
  auto entry = std::make_shared<LMRReorderedPost>();
  if (!post) return entry;
  entry->setValueForKey(QStringLiteral("externalId"), post->valueForKey(QStringLiteral("externalId")));
  entry->setValueForKey(QStringLiteral("ownerExternalId"), post->valueForKey(QStringLiteral("topic")));
  entry->setValueForKey(QStringLiteral("rank"), post->valueForKey(QStringLiteral("rankForTopic")));
  return entry;
}
