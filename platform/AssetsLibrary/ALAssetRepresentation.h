#pragma once
// One stored form of a photo-library asset: its file name, its size (64-bit, so a video over 4 GiB
// is whole) and its bytes by range, read from the file as asked and never held.

#include "Foundation/NSError.h"
#include "Foundation/NSObjCRuntime.h"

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
  // Copies up to `length` bytes from `offset` into `buffer`: the count (0 at or past the end), or 0
  // with `error` set when the file cannot be read. From any thread.
  NSUInteger getBytes(char *buffer, long long offset, NSUInteger length, NSErrorPtr *error);

private:
  QString m_path;
  long long m_size = 0;
  std::mutex m_mutex;
  std::unique_ptr<QFile> m_file;
};
