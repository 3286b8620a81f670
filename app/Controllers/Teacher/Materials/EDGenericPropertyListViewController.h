#pragma once
// A single choice from a server-defined list (a category, subcategory, language, level or
// institution type), pushed by the form that needs it: one row an entry, a check mark on the
// chosen one, every tap told to the delegate at once; left with Back.

#include "Controllers/Teacher/EDCourseSettingPickerDelegate.h"
#include "Teacher/LMRGenericProperty.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <QList>
#include <QString>

#include <memory>

class EDGenericPropertyListViewController;
using EDGenericPropertyListViewControllerPtr = std::shared_ptr<EDGenericPropertyListViewController>;

class EDGenericPropertyListViewController : public UIViewController,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate {
public:
  static inline const QString kCellIdentifier = QStringLiteral("categoryCell");
  static constexpr CGFloat kRowHeight = 44;

  EDGenericPropertyListViewController(const QList<LMRGenericPropertyPtr> &categories, const QString &navigationTitle);

  const QList<LMRGenericPropertyPtr> &categories() const { return m_categories; }
  // Reloads the table.
  void setCategories(const QList<LMRGenericPropertyPtr> &categories);
  const QString &navigationTitle() const { return m_navigationTitle; }
  void setNavigationTitle(const QString &title) { m_navigationTitle = title; }
  const LMRGenericPropertyPtr &selectedCategory() const { return m_selectedCategory; }
  // Reloads the table.
  void setSelectedCategory(const LMRGenericPropertyPtr &category);
  int selectedIndex() const { return m_selectedIndex; }
  // Selects the row, without telling the delegate or changing the chosen entry.
  void setSelectedIndex(int index);
  int type() const { return m_type; }
  void setType(int type) { m_type = type; }
  bool isCourseSttingConfiguration() const { return m_isCourseSettingConfiguration; }
  void setIsCourseSttingConfiguration(bool configuration) { m_isCourseSettingConfiguration = configuration; }
  std::shared_ptr<EDCourseSettingPickerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDCourseSettingPickerDelegate> &delegate) { m_delegate = delegate; }
  const UITableViewPtr &tableView() const { return m_tableView; }
  const UIViewPtr &tableContainer() const { return m_tableContainer; }

  void viewDidLoad() override;
  void loadCourseSettingsView();
  void setupStandardBackButton();
  void didTapBack();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                      const NSIndexPath &indexPath) override;
  // The course settings' check-mark rule: by the entry's localised name.
  void handleSelectionForCellAtIndexPathWithProperty(const UITableViewCellPtr &cell, const NSIndexPath &indexPath,
                                                     const LMRGenericPropertyPtr &property);

private:
  EDGenericPropertyListViewControllerPtr self() {
    return std::static_pointer_cast<EDGenericPropertyListViewController>(shared_from_this());
  }
  void loadStandardView();
  void makeTable(const CGRect &containerFrame, const CGRect &tableFrame);
  static void setCheckMark(const UITableViewCellPtr &cell, bool checked);

  QList<LMRGenericPropertyPtr> m_categories;
  QString m_navigationTitle;
  LMRGenericPropertyPtr m_selectedCategory;
  int m_selectedIndex = -1;
  int m_type = 0;
  bool m_isCourseSettingConfiguration = false;
  std::weak_ptr<EDCourseSettingPickerDelegate> m_delegate;
  UITableViewPtr m_tableView;
  UIViewPtr m_tableContainer;
};
