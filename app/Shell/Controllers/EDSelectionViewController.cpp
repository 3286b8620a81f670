#include "Shell/Controllers/EDSelectionViewController.h"

#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableViewCell.h"

#include <algorithm>

EDSelectionViewController::EDSelectionViewController() : UITableViewController(UITableViewStylePlain) {}

void EDSelectionViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  const UITableViewPtr table = tableView();
  table->setAlwaysBounceVertical(false);
  table->setBounces(false);
  table->setContentInset(UIEdgeInsetsMake(0, 0, -2, 0));
  table->setBackgroundColor(UIColor::whiteColor());
  table->registerClassForCellReuseIdentifier<UITableViewCell>(kCellIdentifier);
}

void EDSelectionViewController::setOptions(const QStringList &options) {
  m_options = options;
  tableView()->reloadData();
}

NSInteger EDSelectionViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_options.size();
}

UITableViewCellPtr EDSelectionViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                    const NSIndexPath &indexPath) {
  const UITableViewCellPtr cell = tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath);
  const NSInteger row = indexPath.row();
  cell->textLabel()->setText(row >= 0 && row < m_options.size() ? m_options[row] : QString());
  if (row == m_selectedIndex) {
    const UIColorPtr tint = view()->tintColor();
    const UIImagePtr check = UIImage::imageNamed(QStringLiteral("index_checkmark"));
    cell->setAccessoryView(std::make_shared<UIImageView>(
        ED::tintWithColor(check ? check->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr, tint)));
    cell->textLabel()->setTextColor(tint);
  } else {
    cell->setAccessoryView(nullptr);
    cell->textLabel()->setTextColor(UIColor::blackColor());
  }
  return cell;
}

void EDSelectionViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  const auto keep = self();
  if (const auto d = delegate()) d->selectionViewControllerDidSelectItemAtIndex(keep, indexPath.row());
  popover()->dismissPopoverAnimated(true);
}

UIPopoverControllerPtr EDSelectionViewController::popover() {
  if (UIPopoverControllerPtr made = m_popover.lock()) return made;
  UIViewControllerPtr content = self();
  if (!title().isEmpty()) {
    const auto navigation = std::make_shared<UINavigationController>(content);
    navigation->view()->setBackgroundColor(
        EDThemeNotebook::sharedTheme()->assignmentMaterialDrilldownBackgroundColor());
    content = navigation;
  }
  auto made = std::make_shared<UIPopoverController>(content);
  made->setBackgroundColor(UIColor::whiteColor());
  m_popover = made;
  return made;
}

void EDSelectionViewController::viewWillAppear(bool animated) {
  UITableViewController::viewWillAppear(animated);
  m_shownPopover = m_popover.lock();
  const CGSize target{m_maxContentSize.width, std::min(m_maxContentSize.height, tableView()->contentSize().height)};
  if (preferredContentSize() == target && view()->bounds().size == target) return;
  // Through a different size, so the popover takes the new one even when it was already equal.
  setPreferredContentSize({target.width - 1, target.height - 1});
  setPreferredContentSize(target);
}

void EDSelectionViewController::viewDidDisappear(bool animated) {
  UITableViewController::viewDidDisappear(animated);
  m_shownPopover.reset();
}
