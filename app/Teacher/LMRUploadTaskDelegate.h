#pragma once
// What an upload task tells whoever queued it (the upload manager), on the main queue, once.

#include "Foundation/NSError.h"

#include <memory>

class LMRMaterial;
class LMRUploadTask;

class LMRUploadTaskDelegate {
public:
  virtual ~LMRUploadTaskDelegate() = default;
  virtual void didErrorOnProvisioning(const NSErrorPtr &error, const std::shared_ptr<LMRUploadTask> &task) = 0;
  virtual void didErrorOnUpload(const NSErrorPtr &error, const std::shared_ptr<LMRUploadTask> &task) = 0;
  // The task itself in the second place.
  virtual void didUploadMaterial(const std::shared_ptr<LMRMaterial> &material,
                                 const std::shared_ptr<LMRUploadTask> &task) = 0;
};
