#include "NSString+LMR.h"

#include "Foundation/NSNull.h"

namespace LMR {
bool isEmptyString(const QVariant &value) {
  if (NSNull::isNilOrNull(value)) return true;
  return value.typeId() == QMetaType::QString && isEmptyString(value.toString());
}
} // namespace LMR
