#pragma once
// The values cached from the store URL bag: URLs, URL templates with placeholders and patterns.
// Loading the bag belongs to the store bridge; until it is built the bag holds nothing.

#include <QString>
#include <QVariant>

#include <memory>

inline const QString kEDBagCourseFeedURLTemplateKey = QStringLiteral("ostrane-course-feed-url-template");

class EDStoreBagController {
public:
  virtual ~EDStoreBagController() = default;
  // The one controller, never nil; tests put a double in its place.
  static std::shared_ptr<EDStoreBagController> sharedInstance();
  static void setSharedInstance(std::shared_ptr<EDStoreBagController> controller);

  // The value cached for the key; nil when the bag has none.
  virtual QVariant cachedValueForKey(const QString &key) const;
};
