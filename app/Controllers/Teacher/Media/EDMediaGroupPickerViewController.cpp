#include "Controllers/Teacher/Media/EDMediaGroupPickerViewController.h"

#include "Controllers/Teacher/Media/EDAccessDeniedViewController.h"
#include "Controllers/Teacher/Media/EDMediaAssetPickerViewController.h"
#include "Controllers/Teacher/Media/EDMediaPickerController.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"

#include <cmath>

namespace {
const QString EDMediaGroupPicker_kBackAction = QStringLiteral("backButtonTapped:");
} // namespace

EDMediaGroupPickerCell::EDMediaGroupPickerCell()
    : UITableViewCell(UITableViewCellStyleSubtitle, kReuseIdentifier) {}

void EDMediaGroupPickerCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGFloat height = bounds().size.height, width = bounds().size.width;
  const CGFloat side = std::round(height - 16);
  imageView()->setFrame(CGRectMake(8, 8, side, side));
  const CGFloat x = side + 24;
  const CGFloat w = std::round(width - x - 36);
  const auto title = textLabel();
  const CGFloat t = std::round(title->sizeThatFits(CGSizeMake(w, CGFLOAT_MAX)).height);
  const auto subtitle = detailTextLabel();
  if (subtitle && !subtitle->text().isEmpty()) {
    const CGFloat d = std::round(subtitle->sizeThatFits(CGSizeMake(w, CGFLOAT_MAX)).height);
    const CGFloat y = std::round(height / 2 - (d + t + 5) / 2);
    title->setFrame(CGRectMake(x, y, w, t));
    subtitle->setFrame(CGRectMake(x, y + t + 5, w, d));
  } else {
    title->setFrame(CGRectMake(x, std::round(height / 2 - t / 2), w, t));
  }
}

EDMediaGroupPickerViewController::EDMediaGroupPickerViewController(
    int mediaType, const std::shared_ptr<EDMediaPickerController> &picker)
    : UITableViewController(UITableViewStylePlain), m_picker(picker), m_mediaType(mediaType) {}

void EDMediaGroupPickerViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Photos")));
  const auto table = tableView();
  table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  table->setRowHeight(kRowHeight);
  listGroups();
}

void EDMediaGroupPickerViewController::listGroups() {
  const std::weak_ptr<EDMediaGroupPickerViewController> weak = self();
  const ALAssetsFilterPtr filter = EDMediaPickerController::assetsFilterForMediaType(m_mediaType);
  EDMediaPickerController::defaultAssetsLibrary()->enumerateGroupsWithTypes(
      ALAssetsGroupAll,
      [weak, filter](const ALAssetsGroupPtr &group, bool *) {
        const auto list = weak.lock();
        if (!list) return;
        if (!group) {
          dispatch_async(dispatch_get_main_queue(), [weak] {
            if (const auto list = weak.lock()) list->tableView()->reloadData();
          });
          return;
        }
        group->setAssetsFilter(filter);
        if (group->numberOfAssets() < 1) return;
        if (group->valueForProperty(ALAssetsGroupPropertyType).toUInt() == ALAssetsGroupSavedPhotos)
          list->m_mediaGroups.prepend(group);
        else
          list->m_mediaGroups.append(group);
      },
      [weak](const NSErrorPtr &) {
        dispatch_async(dispatch_get_main_queue(), [weak] {
          const auto list = weak.lock();
          const auto picker = list ? list->mediaPickerController() : nullptr;
          if (!picker) return;
          auto denied = std::make_shared<EDAccessDeniedViewController>();
          denied->setMediaPickerController(picker);
          picker->setViewControllersAnimated({denied}, false);
        });
      });
}

void EDMediaGroupPickerViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  const auto picker = mediaPickerController();
  if (picker && picker->showBackButton())
    navigationItem()->setLeftBarButtonItem(std::make_shared<EDBackBarButtonItem>(
        NSLocalizedString(QStringLiteral("Back")), self(), EDMediaGroupPicker_kBackAction));
}

void EDMediaGroupPickerViewController::backButtonTapped() {
  if (const auto picker = mediaPickerController()) picker->backFromScreen();
}

bool EDMediaGroupPickerViewController::performActionWithSenderForEvent(const QString &action,
                                                                       const UIActionTargetPtr &sender,
                                                                       const std::shared_ptr<UIEvent> &event) {
  if (action == EDMediaGroupPicker_kBackAction) {
    backButtonTapped();
    return true;
  }
  return UITableViewController::performActionWithSenderForEvent(action, sender, event);
}

NSInteger EDMediaGroupPickerViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_mediaGroups.size());
}

UITableViewCellPtr EDMediaGroupPickerViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                          const NSIndexPath &indexPath) {
  UITableViewCellPtr cell = tableView->dequeueReusableCellWithIdentifier(EDMediaGroupPickerCell::kReuseIdentifier);
  if (!cell) {
    cell = std::make_shared<EDMediaGroupPickerCell>();
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
  }
  const ALAssetsGroupPtr &group = m_mediaGroups.at(indexPath.row());
  cell->imageView()->setImage(group->posterImage());
  cell->textLabel()->setText(group->valueForProperty(ALAssetsGroupPropertyName).toString());
  cell->detailTextLabel()->setText(QString::number(group->numberOfAssets()));
  return cell;
}

void EDMediaGroupPickerViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  if (indexPath.row() < 0 || indexPath.row() >= m_mediaGroups.size()) return;
  auto grid = std::make_shared<EDMediaAssetPickerViewController>(m_mediaGroups.at(indexPath.row()));
  grid->setMediaPickerController(mediaPickerController());
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(grid, true);
}
