#pragma once
// A streamed upload of a photo-library asset: the file bytes read from its default representation
// as they are sent.

#include "EDUploadStream.h"

#include "AssetsLibrary/ALAsset.h"

class EDAssetUploadStream;
using EDAssetUploadStreamPtr = std::shared_ptr<EDAssetUploadStream>;

class EDAssetUploadStream : public EDUploadStream {
public:
  explicit EDAssetUploadStream(const ALAssetPtr &asset);

  const ALAssetPtr &asset() const { return m_asset; }

protected:
  NSInteger readBody(char *buffer, NSUInteger maxLength, NSErrorPtr *error) override;

private:
  ALAssetPtr m_asset;
  ALAssetRepresentationPtr m_representation;
};
