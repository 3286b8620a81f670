#include "LMRTableOfContents.h"

const LMRModelClass &LMRTableOfContents::modelClass() {
  static const LMRModelClass cls = LMRModelClass::make<LMRTableOfContents>(
      QStringLiteral("LMRTableOfContents"), nullptr, {LMRProperty::array(QStringLiteral("entries"))},
      {.collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("entries"), &LMRTableOfContentsEntry::modelClass}}});
  return cls;
}
