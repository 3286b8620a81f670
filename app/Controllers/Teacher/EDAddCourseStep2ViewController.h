#pragma once
// The second step of a new course: the settings form over the request the first step filled, each
// choice made on a pushed picker that keeps it; Next sends the course. Only a created course
// closes the wizard (and refetches the dashboard's list); a refused one unlocks the form with
// every choice kept and says why.

#include "Controllers/Teacher/EDAddCourseStep2View.h"
#include "Controllers/Teacher/EDCourseTypePickerViewController.h"
#include "Controllers/Teacher/EDInstitutionPickerViewController.h"
#include "Controllers/Teacher/Materials/EDGenericPropertyListViewController.h"
#include "Controllers/Teacher/Materials/EDLicenseViewController.h"
#include "Shell/Views/EDProgressView.h"
#include "Teacher/LMRCreateCourseRequest.h"

#include "Foundation/NSError.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDAddCourseStep2ViewController : public UIViewController,
                                       public EDMaterialLicenseViewControllerDelegate,
                                       public EDAddCourseStep2ViewDelegate {
public:
  static inline const QString kQuotaExceededCode = QStringLiteral("TCHR_COURSE_QUOTA_EXCEEDED");
  // The server refused a new course (created, duplicated or accepted) for the course limit.
  static bool isCourseQuotaExceeded(const NSErrorPtr &error);

  // initWithCreateCourseRequest:.
  explicit EDAddCourseStep2ViewController(LMRCreateCourseRequestPtr request);

  static QString title();
  const LMRCreateCourseRequestPtr &createCourseRequest() const { return m_createCourseRequest; }
  const EDAddCourseStep2ViewPtr &step2View() const { return m_step2View; }
  const EDLicenseTypePtr &selectedLicenseType() const { return m_selectedLicenseType; }
  const UIBarButtonItemPtr &nextItem() const { return m_nextItem; }
  const UIBarButtonItemPtr &backItem() const { return m_backItem; }
  const UIAlertViewPtr &shownAlert() const { return m_alert; }
  // The course is being sent.
  bool isCreating() const { return m_creating; }

  const std::shared_ptr<EDCourseTypePickerViewController> &courseTypeVC();
  const EDGenericPropertyListViewControllerPtr &categoryVC();
  const EDGenericPropertyListViewControllerPtr &subcategoryVC();
  const EDGenericPropertyListViewControllerPtr &languageVC();
  const EDGenericPropertyListViewControllerPtr &levelVC();
  const std::shared_ptr<EDInstitutionPickerViewController> &institutionVC();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void setDefaultLanguage();
  void updateNextButtonState();
  void syncCourseRequest();
  void nextTapped();
  void backTapped();
  void cancelTapped();

  void institutionTapped(const UIControlPtr &sender) override;
  void levelTapped(const UIControlPtr &sender) override;
  void languageTapped(const UIControlPtr &sender) override;
  void explicitnessChanged(const UIControlPtr &sender) override;
  void categoryTapped(const UIControlPtr &sender) override;
  void subcategoryTapped(const UIControlPtr &sender) override;
  void courseTypeTapped(const UIControlPtr &sender) override;
  void licenseTapped(const UIControlPtr &sender) override;
  void allowDiscussionsChanged(const UIControlPtr &sender) override;
  void didSelectLicense(const EDLicenseTypePtr &license) override;

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDAddCourseStep2ViewController> self() {
    return std::static_pointer_cast<EDAddCourseStep2ViewController>(shared_from_this());
  }
  void push(const UIViewControllerPtr &screen);
  void setLocked(bool locked);
  void createFailed(const NSErrorPtr &error);

  LMRCreateCourseRequestPtr m_createCourseRequest;
  EDAddCourseStep2ViewPtr m_step2View;
  std::shared_ptr<EDCourseTypePickerViewController> m_courseTypeVC;
  EDGenericPropertyListViewControllerPtr m_categoryVC, m_subcategoryVC, m_languageVC, m_levelVC;
  LMRGenericPropertyPtr m_subcategoryParent; // the category whose children m_subcategoryVC lists
  std::shared_ptr<EDInstitutionPickerViewController> m_institutionVC;
  EDLicenseTypePtr m_selectedLicenseType;
  UIBarButtonItemPtr m_nextItem, m_backItem;
  EDProgressViewPtr m_progressView;
  UIAlertViewPtr m_alert;
  bool m_creating = false;
};
