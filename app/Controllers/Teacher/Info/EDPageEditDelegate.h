#pragma once
// How a teacher editor reports to the tab that hosts it: the outcome of its save, its progress
// title and the bar items it needs while editing.

#include "Foundation/NSError.h"
#include "UIKit/UIBarButtonItem.h"

#include <memory>
#include <vector>

class LMRCourseTeacher;
class LMRPage;

class EDPageEditDelegate {
public:
  virtual ~EDPageEditDelegate() = default;
  virtual void didUpdatePage(const std::shared_ptr<LMRPage> &page) = 0;
  virtual void didAddNewPage(const std::shared_ptr<LMRPage> &page) = 0;
  virtual void didErrorOnUpdate(const NSErrorPtr &error) = 0;
  // Optional.
  virtual void addActivityIndicatorWithTitle(const QString &title) { (void)title; }
  virtual void removeActivityIndicator() {}
  virtual void didNotNeedToSavePage() {}
  virtual void didUpdateCourseTeacher(const std::shared_ptr<LMRCourseTeacher> &teacher) { (void)teacher; }
  virtual void setRightBarButtonItemsAnimated(const std::vector<UIBarButtonItemPtr> &items, bool animated) {
    (void)items, (void)animated;
  }
  // Whether the editor's input can be saved now: the host enables or disables its Done with it.
  virtual void canSavePage(bool canSave) { (void)canSave; }
  // Empty: the delegate has no default items to give back.
  virtual std::vector<UIBarButtonItemPtr> defaultRightBarButtonItems() { return {}; }
};
