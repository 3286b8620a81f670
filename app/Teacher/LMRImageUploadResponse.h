#pragma once
// An image answer of the server (base64 bytes, size, orientation).

#include "LMRModelObject.h"

class LMRImageUploadResponse : public LMRModelObject {
  LMR_MODEL_OBJECT(LMRImageUploadResponse)
public:
  LMR_TEXT_PROPERTY(base64image, Base64image)
  LMR_NUMBER_PROPERTY(size, Size)
  LMR_NUMBER_PROPERTY(orientation, Orientation)
};
