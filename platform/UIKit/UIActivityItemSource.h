#pragma once
// An item of the share sheet whose value is decided once the user has picked an activity. The
// sheet first asks every source for a placeholder (a value of the kind it will share: a string,
// an image, a URL) to learn which activities can take it, then, for the chosen activity, for the
// item itself, a subject and a thumbnail.
//
// Items are `id` values: a QVariant holding a QString, a UIImagePtr, an NSURL or another object;
// an invalid QVariant is nil (the item is left out).

#include "UIGeometry.h"
#include "UIImage.h"

#include <QString>
#include <QVariant>

#include <memory>

class UIActivityViewController;

class UIActivityItemSource {
public:
  virtual ~UIActivityItemSource() = default;

  // activityViewControllerPlaceholderItem:
  virtual QVariant
  activityViewControllerPlaceholderItem(const std::shared_ptr<UIActivityViewController> &activityViewController) = 0;
  // activityViewController:itemForActivityType:
  virtual QVariant itemForActivityType(const std::shared_ptr<UIActivityViewController> &activityViewController,
                                       const QString &activityType) = 0;
  // activityViewController:subjectForActivityType: (optional): null for none.
  virtual QString subjectForActivityType(const std::shared_ptr<UIActivityViewController> &activityViewController,
                                         const QString &activityType) {
    (void)activityViewController, (void)activityType;
    return {};
  }
  // activityViewController:thumbnailImageForActivityType:suggestedSize: (optional): null for none.
  virtual UIImagePtr
  thumbnailImageForActivityTypeSuggestedSize(const std::shared_ptr<UIActivityViewController> &activityViewController,
                                             const QString &activityType, CGSize suggestedSize) {
    (void)activityViewController, (void)activityType, (void)suggestedSize;
    return nullptr;
  }
};
