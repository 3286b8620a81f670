#include "Shell/NSString+LMRAdditions.h"

#include "Foundation/NSNull.h"

bool LMR::isEmptyString(const QVariant &value) {
  if (NSNull::isNilOrNull(value)) return true;
  return value.typeId() == QMetaType::QString && isEmptyString(value.toString());
}
