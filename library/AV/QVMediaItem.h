#pragma once
// What the manifest player asks of an item it plays: its main asset, where to start, its duration,
// its chapters and what the now-playing information shows. Items are the caller's objects.

#include "AV/QVMediaChapter.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIImage.h"

#include <QMetaType>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

// Posted by an item (as object) once its chapters can be read.
inline const QString QVMediaItemDidLoadChaptersNotification = QStringLiteral("QVMediaItemDidLoadChaptersNotification");

class QVMediaItem {
public:
  virtual ~QVMediaItem() = default;
  virtual NSURL assetURL() const = 0;
  // Seconds in item time.
  virtual double bookmarkTime() const { return 0; }
  virtual double duration() const = 0;
  virtual void setDuration(double seconds) = 0;
  // Every chapter, in order.
  virtual std::vector<QVMediaChapterPtr> chapters() const { return {}; }
  // The chapters of type 0, in order: chapter numbers index this list.
  virtual std::vector<QVMediaChapterPtr> timeChapters() const {
    std::vector<QVMediaChapterPtr> result;
    for (const auto &chapter : chapters())
      if (chapter && chapter->type() == 0) result.push_back(chapter);
    return result;
  }
  // Ready-made now-playing entries; none: title, author and artwork.
  virtual std::optional<QVariantMap> nowPlayingInfo() const { return std::nullopt; }
  virtual QString title() const { return {}; }
  virtual QString author() const { return {}; }
  virtual UIImagePtr artwork() const { return nullptr; }

  // Items are the same item by default only when they are the same object.
  virtual bool isEqual(const QVMediaItem &other) const { return this == &other; }
  virtual std::size_t hash() const { return std::hash<const void *>()(this); }
};

using QVMediaItemPtr = std::shared_ptr<QVMediaItem>;
Q_DECLARE_METATYPE(QVMediaItemPtr)

inline bool QVMediaItemsEqual(const QVMediaItemPtr &a, const QVMediaItemPtr &b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}
