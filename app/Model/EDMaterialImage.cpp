#include "Model/EDMaterialImage.h"

QString EDMaterialImage::noteworthyMetadataInfo() const { return byteSizeText(fileSize()); }
QString EDMaterialImage::defaultThumbnailName() const { return kindThumbnailName("image"); }
