#pragma once
// The single choice of an institution: the teacher's institutions and a last row, "Other...",
// through which a new one is named. The choice is held here and told to the delegate at once;
// the teacher leaves with Back or the presenting screen's buttons. A name typed for "Other..."
// is forgotten once another row is chosen and the picker shows again.

#include "Controllers/Teacher/EDCourseSettingPickerDelegate.h"

#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <QList>

#include <memory>

class LMRInstitution;
class LMRGenericProperty;

class EDInstitutionPickerViewController : public UIViewController,
                                          public UITableViewDataSource,
                                          public UITableViewDelegate {
public:
  // initWithInstitutions:.
  explicit EDInstitutionPickerViewController(const QList<std::shared_ptr<LMRInstitution>> &institutions);

  const QString &navigationTitle() const { return m_navigationTitle; }
  void setNavigationTitle(const QString &title) { m_navigationTitle = title; }
  bool showBackButton() const { return m_showBackButton; }
  void setShowBackButton(bool show) { m_showBackButton = show; }
  bool isUsedInCourseSettings() const { return m_usedInCourseSettings; }
  void setIsUsedInCourseSettings(bool used) { m_usedInCourseSettings = used; }
  std::shared_ptr<EDCourseSettingPickerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDCourseSettingPickerDelegate> &delegate) { m_delegate = delegate; }

  const std::shared_ptr<LMRInstitution> &selectedInstitution() const { return m_selectedInstitution; }
  void setSelectedInstitution(const std::shared_ptr<LMRInstitution> &institution);
  // The choice is the "Other..." entry itself.
  bool isNewInstitution() const;
  static QString newInstitutionText();
  void selectInstitutionAtIndexPath(const NSIndexPath &indexPath);

  const QList<std::shared_ptr<LMRInstitution>> &institutions() const { return m_institutions; }
  const std::shared_ptr<LMRInstitution> &createdInstitution() const { return m_createdInstitution; }
  const UITableViewPtr &tableView() const { return m_tableView; }
  const UIViewPtr &tableContainer() const { return m_tableContainer; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didTapBack();
  void setupStandardBackButton();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<NSIndexPath> willSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                      const NSIndexPath &indexPath) override;

private:
  void askForNewInstitution(const NSIndexPath &indexPath);

  QString m_navigationTitle;
  bool m_showBackButton = false;
  bool m_usedInCourseSettings = false;
  std::weak_ptr<EDCourseSettingPickerDelegate> m_delegate;
  std::shared_ptr<LMRInstitution> m_selectedInstitution;
  QList<std::shared_ptr<LMRInstitution>> m_institutions;
  std::shared_ptr<LMRInstitution> m_createdInstitution;
  UITableViewPtr m_tableView;
  UIViewPtr m_tableContainer;
};
