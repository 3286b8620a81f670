#pragma once
// A store bag that knows only the course feed template, matching the course feeds of the
// fixture's feeds host ("https://feeds.other.test/courses/<id>/feed").

#include "Network/EDStoreBagController.h"

namespace lumora::test {

class CourseFeedBag : public EDStoreBagController {
public:
  QVariant cachedValueForKey(const QString &key) const override {
    return key == kEDBagCourseFeedURLTemplateKey
               ? QVariant(QStringLiteral("https://feeds\\.other\\.test/courses/[0-9]+/feed"))
               : QVariant();
  }
};

} // namespace lumora::test
