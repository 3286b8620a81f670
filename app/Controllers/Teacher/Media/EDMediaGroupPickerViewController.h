#pragma once
// The picker's album list: the photo library's albums that hold the media type, the saved photos
// first, each with its poster, name and count; a failed listing (access denied) turns the picker
// into the access page.

#include "AssetsLibrary/ALAssetsGroup.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"

#include <QList>

#include <memory>

class EDMediaPickerController;

class EDMediaGroupPickerCell : public UITableViewCell {
public:
  static inline const QString kReuseIdentifier = QStringLiteral("EDMediaGroupPickerCell");
  EDMediaGroupPickerCell();
  void layoutSubviews() override;
};

class EDMediaGroupPickerViewController : public UITableViewController {
public:
  static constexpr CGFloat kRowHeight = 84;

  // The albums are listed once the view has loaded, and show once all are listed.
  EDMediaGroupPickerViewController(int mediaType, const std::shared_ptr<EDMediaPickerController> &picker);

  std::shared_ptr<EDMediaPickerController> mediaPickerController() const { return m_picker.lock(); }
  int mediaType() const { return m_mediaType; }
  const QList<ALAssetsGroupPtr> &mediaGroups() const { return m_mediaGroups; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backButtonTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;

private:
  std::shared_ptr<EDMediaGroupPickerViewController> self() {
    return std::static_pointer_cast<EDMediaGroupPickerViewController>(shared_from_this());
  }
  void listGroups();

  std::weak_ptr<EDMediaPickerController> m_picker;
  int m_mediaType;
  QList<ALAssetsGroupPtr> m_mediaGroups;
};
