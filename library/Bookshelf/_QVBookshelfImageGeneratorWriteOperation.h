/*
 * Carries a picture, its target path and its type from whoever queues the write to main(), which
 * takes no arguments and so finds everything in the members.
 */
#pragma once
// One queued write of one shelf picture file. The picture is dropped once written.

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSOperation.h"

#include <QString>

#include <memory>

class _QVBookshelfImageGeneratorWriteOperation;
using _QVBookshelfImageGeneratorWriteOperationPtr = std::shared_ptr<_QVBookshelfImageGeneratorWriteOperation>;

class _QVBookshelfImageGeneratorWriteOperation : public NSOperation {
public:
  // Path comes before type here, though the members are declared the other way round; both are
  // strings, so swapped arguments would still compile.
  _QVBookshelfImageGeneratorWriteOperation(QString path, QString type, CGImageRef image)
      : m_type(std::move(type)), m_path(std::move(path)), m_image(std::move(image)) {}
  static _QVBookshelfImageGeneratorWriteOperationPtr operationWithPathTypeImage(const QString &path,
                                                                               const QString &type,
                                                                               const CGImageRef &image) {
    return std::make_shared<_QVBookshelfImageGeneratorWriteOperation>(path, type, image);
  }

  const QString &type() const { return m_type; }
  const QString &path() const { return m_path; }
  const CGImageRef &image() const { return m_image; }

  // Nothing without a picture.
  void main() override;

private:
  const QString m_type;
  const QString m_path;
  // Not const like the two strings, since main() lets go of it.
  CGImageRef m_image;
};
