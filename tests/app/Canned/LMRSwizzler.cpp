#include "LMRSwizzler.h"

bool LMRSwizzler::swizzleClassMethod(const QString &className, const QString &selector,
                                     const QString &swizzleClassName) {
  (void)className, (void)selector, (void)swizzleClassName;
  return false;
}

void LMRSwizzler::deswizzle() {}

bool LMRSwizzler::isSwizzled() { return false; }
