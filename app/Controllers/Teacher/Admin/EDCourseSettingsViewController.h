#pragma once
// The Course Settings pane of the Admin tab: names, type, category, institution, language, level
// and flags of the open course, chosen on pickers pushed over the pane. Edits go into a draft
// (a copy of the session's course); the session's course changes only through the re-fetch after
// an accepted save. The draft's edits survive a re-fetch made elsewhere while unsaved. The host
// tells the pane when to save.

#include "Controllers/Teacher/Admin/EDCourseSettingCourseNameSectionView.h"
#include "Controllers/Teacher/EDAddCourseStep2View.h"
#include "Controllers/Teacher/EDCourseSettingPickerDelegate.h"
#include "Controllers/Teacher/EDCourseTypePickerViewController.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"
#include "Teacher/LMRCourse.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"

#include <QVariantMap>

#include <memory>

class EDCourseSettingsViewController : public UIViewController,
                                       public EDAddCourseStep2ViewDelegate,
                                       public EDCourseSettingPickerDelegate,
                                       public UITextFieldDelegate,
                                       public EDCourseTypePickerViewDelegate {
public:
  // Types of the four property lists, as they report back.
  enum PropertyListType : int { LevelList = 0, LanguageList = 1, CategoryList = 2, SubcategoryList = 3 };

  // The draft: the session's course with the unsaved edits.
  const LMRCoursePtr &course() const { return m_course; }
  bool courseIsDirty() const { return m_courseIsDirty; }
  bool isShowingGenericViewController() const { return m_isShowingGenericViewController; }
  // A save is with the server.
  bool isSaving() const { return m_saving; }
  const LMRGenericPropertyPtr &selectedCategory() const { return m_selectedCategory; }
  const LMRGenericPropertyPtr &selectedSubCategory() const { return m_selectedSubCategory; }
  const UIAlertViewPtr &shownAlert() const { return m_alert; }

  // Made on first use and kept.
  const UIScrollViewPtr &scrollView();
  const UILabelPtr &explanationLabel();
  const EDCourseSettingCourseNameSectionViewPtr &courseNameSectionView();
  const EDAddCourseStep2ViewPtr &courseInstitutionSectionView();
  const std::shared_ptr<EDCourseTypePickerViewController> &courseTypeVC();
  const EDGenericPropertyListViewControllerPtr &categoryVC();
  const EDGenericPropertyListViewControllerPtr &subcategoryVC();
  const EDGenericPropertyListViewControllerPtr &languageVC();
  const EDGenericPropertyListViewControllerPtr &levelVC();
  const std::shared_ptr<EDInstitutionPickerViewController> &institutionVC();

  // Sends the draft when its names are all present, it is dirty and no picker shows.
  void save();
  // The session's course again, the unsaved edits put back on it, into the rows.
  void reloadCourseSettingsData();
  void resetViewControllers();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;

  // The form's rows.
  void institutionTapped(const UIControlPtr &sender) override;
  void levelTapped(const UIControlPtr &sender) override;
  void languageTapped(const UIControlPtr &sender) override;
  void explicitnessChanged(const UIControlPtr &sender) override;
  void categoryTapped(const UIControlPtr &sender) override;
  void subcategoryTapped(const UIControlPtr &sender) override;
  void courseTypeTapped(const UIControlPtr &sender) override;
  void licenseTapped(const UIControlPtr &sender) override;
  void allowDiscussionsChanged(const UIControlPtr &sender) override;

  // The pickers.
  void didSelectInstitution(const std::shared_ptr<LMRInstitution> &institution) override;
  void didSelectCategoryForType(const LMRGenericPropertyPtr &category, int type) override;
  void didUpdateCourseTypeSelfPaced(int weeks) override;
  void didUpdateCourseTypeInSession(const NSDate &startDate, const NSDate &endDate) override;

  // The name card's fields, on every change and when editing ends.
  void textFieldDidEndEditing(const UITextFieldPtr &textField) override;

private:
  std::shared_ptr<EDCourseSettingsViewController> self() {
    return std::static_pointer_cast<EDCourseSettingsViewController>(shared_from_this());
  }
  void textFieldEdited(const UIActionTargetPtr &sender);
  void reloadRows();
  // Marks the draft dirty with `key` changed to `value`.
  void edit(const QString &key, const QVariant &value);
  // Remembers the draft's value of `key` (or its absence) as an edit.
  void keep(const QString &key, bool present = true);
  void pushGenericViewController(const UIViewControllerPtr &picker);
  void updateNavigationbar();
  void saveFailed(const NSErrorPtr &error);

  LMRCoursePtr m_course;
  // The unsaved edits by course key, put back onto a re-fetched course.
  QVariantMap m_edits;
  quint64 m_editGeneration = 0;
  bool m_courseIsDirty = false;
  bool m_isShowingGenericViewController = false;
  bool m_saving = false;
  LMRGenericPropertyPtr m_selectedCategory, m_selectedSubCategory;
  UIScrollViewPtr m_scrollView;
  UILabelPtr m_explanationLabel;
  EDCourseSettingCourseNameSectionViewPtr m_courseNameSectionView;
  EDAddCourseStep2ViewPtr m_courseInstitutionSectionView;
  std::shared_ptr<EDCourseTypePickerViewController> m_courseTypeVC;
  EDGenericPropertyListViewControllerPtr m_categoryVC, m_subcategoryVC, m_languageVC, m_levelVC;
  std::shared_ptr<EDInstitutionPickerViewController> m_institutionVC;
  UIAlertViewPtr m_alert;
};
