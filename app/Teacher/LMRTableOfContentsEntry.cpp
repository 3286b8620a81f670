#include "LMRTableOfContentsEntry.h"

const LMRModelClass &LMRTableOfContentsEntry::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRTableOfContentsEntry>(
      QStringLiteral("LMRTableOfContentsEntry"), nullptr,
      {text(QStringLiteral("label")), text(QStringLiteral("navigation")), array(QStringLiteral("subentries"))},
      {.collectionTypeMappings =
           QHash<QString, LMRModelClassRef>{{QStringLiteral("subentries"), &LMRTableOfContentsEntry::modelClass}}});
  return cls;
}
