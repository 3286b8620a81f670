#include "LMRImageUploadResponse.h"

const LMRModelClass &LMRImageUploadResponse::modelClass() {
  using namespace LMRProperty;
  static const LMRModelClass cls = LMRModelClass::make<LMRImageUploadResponse>(
      QStringLiteral("LMRImageUploadResponse"), nullptr,
      {text(QStringLiteral("base64image")), number(QStringLiteral("size")), number(QStringLiteral("orientation"))});
  return cls;
}
