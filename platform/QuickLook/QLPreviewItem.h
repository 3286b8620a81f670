#pragma once
// What a preview shows: a file URL and an optional title (the file's name when there is none).

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class QLPreviewItem {
public:
  virtual ~QLPreviewItem() = default;
  virtual NSURL previewItemURL() const = 0;
  virtual QString previewItemTitle() const { return {}; }
};
using QLPreviewItemPtr = std::shared_ptr<QLPreviewItem>;

