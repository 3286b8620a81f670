#include "LMRTopic.h"

const LMRModelClass &LMRTopic::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRTopic>(
      QStringLiteral("LMRTopic"), nullptr,
      {text(QStringLiteral("clientReferenceId")), text(QStringLiteral("course")), date(QStringLiteral("createDate")),
       text(QStringLiteral("description")), text(QStringLiteral("externalId")), date(QStringLiteral("modifyDate")),
       text(QStringLiteral("name")), text(QStringLiteral("versionValue")), number(QStringLiteral("indentationLevel")),
       number(QStringLiteral("rank")), text(QStringLiteral("type"))});
  return cls;
}

bool LMRTopic::isEqual(const LMRModelObjectPtr &other) const {
  if (other.get() == this) return true;
  if (!other || !other->isKindOfClass(objectClass())) return false;
  const QVariant mine = valueForKey(QStringLiteral("externalId"));
  const QVariant theirs = other->valueForKey(QStringLiteral("externalId"));
  if (!mine.isValid() && !theirs.isValid()) return true;
  return mine.isValid() && theirs.isValid() && mine == theirs;
}

size_t LMRTopic::hash() const {
  const QVariant id = valueForKey(QStringLiteral("externalId"));
  return id.isValid() ? qHash(id.toString()) : 0;
}
