#pragma once
// What the upload manager tells the upload form of every finished or failed upload.

#include "Foundation/NSError.h"

#include <memory>

class LMRMaterial;
class LMRUploadMaterialRequest;

class LMRUploadManagerDelegate {
public:
  virtual ~LMRUploadManagerDelegate() = default;
  virtual void didUploadMaterial(const std::shared_ptr<LMRMaterial> &material,
                                 const std::shared_ptr<LMRUploadMaterialRequest> &request) = 0;
  virtual void didErrorWhileUploadingMaterial(const NSErrorPtr &error,
                                              const std::shared_ptr<LMRUploadMaterialRequest> &request) = 0;
};
