#include "EDStoreSearchMaterialResults.h"

#include "EDStoreSearchMaterialKinds.h"

const LMRModelClass &EDStoreSearchMaterialResults::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<EDStoreSearchMaterialResults>(
      QStringLiteral("EDStoreSearchMaterialResults"), nullptr,
      {text(QStringLiteral("query")), array(QStringLiteral("bubbles"))},
      {.collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("bubbles"), &EDStoreSearchMaterial::modelClass}}});
  return cls;
}

QStringList EDStoreSearchMaterialResults::allPillTitles() const {
  QStringList titles{EDStoreSearchKinds::allTitle()};
  for (const auto &group : bubbles()) {
    if (!group || group->results().isEmpty()) continue;
    const QString title = EDStoreSearchKinds::filterTitle(group->name());
    if (!title.isEmpty() && !titles.contains(title)) titles.append(title);
  }
  return titles;
}

QList<EDStoreSearchMaterialPtr> EDStoreSearchMaterialResults::resultsForType(const QString &filterTitle) const {
  const QStringList kinds = EDStoreSearchKinds::kindsForFilter(filterTitle);
  QList<EDStoreSearchMaterialPtr> groups;
  for (const auto &group : bubbles())
    if (group && kinds.contains(group->name())) groups.append(group);
  return groups;
}
