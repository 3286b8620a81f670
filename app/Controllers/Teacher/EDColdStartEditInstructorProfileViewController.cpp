#include "Controllers/Teacher/EDColdStartEditInstructorProfileViewController.h"

#include "Controllers/Teacher/EDColdStartTermsViewController.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRTeacherSessionData.h"
#include "Network/LMRWakeResponse.h"
#include "Shell/Categories/UIImage+EDAdditions.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRTeacher.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kEDColdStartCancel = QStringLiteral("cancelTapped:");
const QString kEDColdStartNext = QStringLiteral("nextTapped:");
} // namespace

void EDColdStartEditInstructorProfileViewController::viewDidLoad() {
  EDColdStartCommonViewController::viewDidLoad();
  const auto root = view();
  root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  setEdgesForExtendedLayout(UIRectEdgeNone);
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Instructor Profile")));
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(shared_from_this());
  m_cancelItem = theme->doneButtonItemWithTitle(NSLocalizedString(QStringLiteral("Cancel")), me, kEDColdStartCancel);
  m_nextItem = theme->nextButtonItemWithTitle(NSLocalizedString(QStringLiteral("Next")), me, kEDColdStartNext);
  m_nextItem->setEnabled(false);
  navigationItem()->setLeftBarButtonItem(m_cancelItem);
  navigationItem()->setRightBarButtonItem(m_nextItem);
  editInstructorProfileView();
}

const EDEditInstructorProfileViewPtr &EDColdStartEditInstructorProfileViewController::editInstructorProfileView() {
  if (!m_editInstructorProfileView) {
    m_editInstructorProfileView =
        EDEditInstructorProfileView::make(view()->bounds(), EDEditInstructorProfileView::kModeSignUp, navigationController());
    m_editInstructorProfileView->setEditProfileViewDelegate(std::static_pointer_cast<EDEditInstructorProfileViewDelegate>(
        std::static_pointer_cast<EDColdStartEditInstructorProfileViewController>(shared_from_this())));
    loadInstructorProfile();
    view()->addSubview(m_editInstructorProfileView);
  }
  return m_editInstructorProfileView;
}

void EDColdStartEditInstructorProfileViewController::viewWillAppear(bool animated) {
  EDColdStartCommonViewController::viewWillAppear(animated);
  // A type chosen in the pushed picker reaches the form on its layout.
  editInstructorProfileView()->setNeedsLayout();
}

void EDColdStartEditInstructorProfileViewController::loadInstructorProfile() {
  const auto session = LMRQXSession::sharedInstance();
  const auto wake = session ? session->teacherSessionData()->wakeResponse() : nullptr;
  const auto &form = m_editInstructorProfileView;
  if (!wake || !form) return;
  form->setPrefix(wake->salutation());
  form->setFirstName(wake->firstName());
  form->setLastName(wake->lastName());
  std::shared_ptr<LMRTeacher> teacher;
  if (const auto current = session->teacher()) {
    teacher = std::static_pointer_cast<LMRTeacher>(current->copyObject());
    setNewTeacher(false);
    form->setInstitution(current->primaryInstitution() ? current->primaryInstitution()->name() : QString());
  } else {
    teacher = std::make_shared<LMRTeacher>();
    setNewTeacher(wake->accountState() == QLatin1String("none"));
    teacher->setHasAffiliation(false);
  }
  teacher->setPrimaryRole(1);
  teacher->setZelvarId(wake->zelvarId());
  teacher->setStorefrontId(wake->storefrontId());
  teacher->setSalutation(wake->salutation());
  teacher->setFirstName(wake->firstName());
  teacher->setLastName(wake->lastName());
  teacher->setAgreedTermsVersion(wake->agreedTermsId());
  teacher->setConfirmDeletes(true);
  setTeacher(teacher);
}

void EDColdStartEditInstructorProfileViewController::editInstructorProfileViewValidationStatusDidChange(
    EDEditInstructorProfileView *, NSInteger status) {
  if (m_nextItem) m_nextItem->setEnabled(status == EDEditInstructorProfileView::kStatusComplete);
}

void EDColdStartEditInstructorProfileViewController::cancelTapped() { cancelFlow(); }

void EDColdStartEditInstructorProfileViewController::nextTapped() {
  const auto &form = editInstructorProfileView();
  const auto &teacher = this->teacher();
  if (!teacher || form->validationStatus() != EDEditInstructorProfileView::kStatusComplete) return;
  form->resignFirstResponder();
  teacher->setInstitution(form->institution());
  auto institution = std::make_shared<LMRInstitution>();
  institution->setName(form->institution());
  institution->setIsAffiliated(false);
  teacher->setPrimaryInstitution(institution);
  teacher->setInstitutionType(form->institutionTypeCode());
  teacher->setDescription(form->bio());
  teacher->setOriginalFilename(QStringLiteral("profile-pic.jpg"));
  teacher->setImageURL(ED::base64Image(form->avatarImage()));
  teacher->setImageUrl(QString());
  teacher->setImageRef(QString());
  const auto session = LMRQXSession::sharedInstance();
  const auto wake = session ? session->teacherSessionData()->wakeResponse() : nullptr;
  if (!wake || LMR::isEmptyString(wake->requiredTermsId())) {
    createOrUpdateTeacher();
    return;
  }
  auto terms = std::make_shared<EDColdStartTermsViewController>(teacher, nextStep(), completion());
  terms->setNewTeacher(newTeacher());
  if (const auto navigation = navigationController()) navigation->pushViewControllerAnimated(terms, true);
}

bool EDColdStartEditInstructorProfileViewController::performActionWithSenderForEvent(const QString &action,
                                                                                     const UIActionTargetPtr &sender,
                                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == kEDColdStartCancel)
    cancelTapped();
  else if (action == kEDColdStartNext)
    nextTapped();
  else
    return EDColdStartCommonViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}
