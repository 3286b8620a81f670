#pragma once
// A chapter of a media item: where it lies in the whole item's time and in its own asset (a file
// or stream; none: the item's own). Type 0 is a time chapter, the only kind the player navigates.

#include "CoreMedia/CMTime.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <memory>

class QVMediaChapter {
public:
  virtual ~QVMediaChapter() = default;
  virtual QString title() const = 0;
  virtual UIImagePtr artwork() const = 0;
  virtual CMTimeRange mediaTimeRange() const = 0;
  virtual CMTimeRange assetTimeRange() const = 0;
  // Nil: the item's assetURL.
  virtual NSURL assetURL() const = 0;
  virtual NSURL externalURL() const = 0;
  virtual int type() const = 0;
  virtual int metadataType() const = 0;
};

using QVMediaChapterPtr = std::shared_ptr<QVMediaChapter>;
