#pragma once
// One stored form of a photo-library asset: its file name, its size (64-bit, so a video over 4 GiB
// is whole) and its bytes by range, read from the file as asked and never held; for a photo also
// its pixel size, its full-resolution bitmap as stored and the orientation to show it in.

#include "Foundation/NSError.h"
#include "Foundation/NSObjCRuntime.h"
#include "Foundation/NSURL.h"
#include "CoreGraphics/CGImage.h"
#include "UIKit/UIImage.h"

#include <QSize>

#include <QString>

#include <memory>
#include <mutex>

class QFile;
class ALAssetRepresentation;
using ALAssetRepresentationPtr = std::shared_ptr<ALAssetRepresentation>;

class ALAssetRepresentation {
public:
  // Over the file at `path` (as the library found it).
  explicit ALAssetRepresentation(const QString &path);
  ~ALAssetRepresentation();
  ALAssetRepresentation(const ALAssetRepresentation &) = delete;
  ALAssetRepresentation &operator=(const ALAssetRepresentation &) = delete;

  QString filename() const;
  long long size() const;
  const QString &path() const { return m_path; }
  // The file's URL.
  NSURL url() const;
  // A photo's stored pixel size, read from its header; invalid for what is no picture.
  QSize dimensions() const;
  // The photo's bitmap as stored (not turned), nil when it cannot be decoded. Decoded on each call.
  CGImageRef fullResolutionImage() const;
  // How the stored bitmap is turned to show upright (from EXIF); up for anything else.
  UIImageOrientation orientation() const;
  CGFloat scale() const { return 1; }
  // Copies up to `length` bytes from `offset` into `buffer`: the count (0 at or past the end), or 0
  // with `error` set when the file cannot be read. From any thread.
  NSUInteger getBytes(char *buffer, long long offset, NSUInteger length, NSErrorPtr *error);

private:
  QString m_path;
  long long m_size = 0;
  std::mutex m_mutex;
  std::unique_ptr<QFile> m_file;
};
