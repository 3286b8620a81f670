#pragma once
// One item of the share sheet that stands for a string, an image or a URL, and asks its data
// source for the value, subject and thumbnail once the user has picked an activity.
//
// The item's class is the metatype of the value it stands for: QString, UIImagePtr or NSURL.

#include "UIKit/UIActivityItemSource.h"

#include <QMetaType>

#include <memory>

class EDActivityItem;
using EDActivityItemPtr = std::shared_ptr<EDActivityItem>;

class EDActivityItemDataSource {
public:
  virtual ~EDActivityItemDataSource() = default;
  // activityItem:itemForActivityType: — the value for that activity; nil leaves the item out.
  virtual QVariant itemForActivityType(const EDActivityItemPtr &activityItem, const QString &activityType) = 0;
  // activityItem:subjectForActivityType: (optional): null for none.
  virtual QString subjectForActivityType(const EDActivityItemPtr &activityItem, const QString &activityType) {
    (void)activityItem, (void)activityType;
    return {};
  }
  // activityItem:thumbnailForActivityType:suggestedSize: (optional): null for none.
  virtual UIImagePtr thumbnailForActivityTypeSuggestedSize(const EDActivityItemPtr &activityItem,
                                                           const QString &activityType, CGSize suggestedSize) {
    (void)activityItem, (void)activityType, (void)suggestedSize;
    return nullptr;
  }
};

class EDActivityItem : public UIActivityItemSource, public std::enable_shared_from_this<EDActivityItem> {
public:
  // initWithItemClass:dataSource: — the data source is not retained.
  EDActivityItem(QMetaType itemClass, const std::weak_ptr<EDActivityItemDataSource> &dataSource);

  QMetaType itemClass() const { return m_itemClass; }
  std::shared_ptr<EDActivityItemDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(const std::weak_ptr<EDActivityItemDataSource> &dataSource) { m_dataSource = dataSource; }

  // An empty value of the item's kind: "" for strings, a new empty image, a new empty URL; nil for
  // any other class.
  QVariant activityViewControllerPlaceholderItem(
      const std::shared_ptr<UIActivityViewController> &activityViewController) override;
  // The data source's answers; nil once the data source is gone.
  QVariant itemForActivityType(const std::shared_ptr<UIActivityViewController> &activityViewController,
                               const QString &activityType) override;
  QString subjectForActivityType(const std::shared_ptr<UIActivityViewController> &activityViewController,
                                 const QString &activityType) override;
  UIImagePtr
  thumbnailImageForActivityTypeSuggestedSize(const std::shared_ptr<UIActivityViewController> &activityViewController,
                                             const QString &activityType, CGSize suggestedSize) override;

private:
  QMetaType m_itemClass;
  std::weak_ptr<EDActivityItemDataSource> m_dataSource;
};
