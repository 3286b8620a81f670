#include "Controllers/Teacher/EDAddCourseStep2ViewController.h"

#include "Controllers/Teacher/EDTeacherDashboardViewController.h"
#include "Network/LMRNetworkHelper.h"
#include "Network/LMRQXSession.h"
#include "Network/LMRServerErrorResponse.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Shell/Controls/EDBackBarButtonItem.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Theme/EDThemeNotebook.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"
#include "Text/QVLocalizedNumber.h"

#include "Foundation/NSLocale.h"
#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {
const QString kEDStep2Next = QStringLiteral("nextTapped:");
const QString kEDStep2Back = QStringLiteral("backTapped:");

QString EDAddCourseStep2_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

std::shared_ptr<LMRServerConstants> EDAddCourseStep2_constants() {
  const auto session = LMRQXSession::sharedInstance();
  return session ? session->serverConstants() : nullptr;
}

std::shared_ptr<LMRTeacher> EDAddCourseStep2_teacher() {
  const auto session = LMRQXSession::sharedInstance();
  return session ? session->teacher() : nullptr;
}

template <class List> List EDAddCourseStep2_list(List (LMRServerConstants::*list)() const) {
  const auto constants = EDAddCourseStep2_constants();
  return constants ? ((*constants).*list)() : List();
}

} // namespace

bool EDAddCourseStep2ViewController::isCourseQuotaExceeded(const NSErrorPtr &error) {
  if (!error || error->domain() != kLMRErrorDomain) return false;
  const auto record = LMRServerErrorResponse::firstFromValue(error->userInfo().value(kLMRServerResponseDataKey));
  if (!record) return false;
  return record->errorCode() == kQuotaExceededCode || record->errorCodes().contains(kQuotaExceededCode);
}

EDAddCourseStep2ViewController::EDAddCourseStep2ViewController(LMRCreateCourseRequestPtr request)
    : m_createCourseRequest(std::move(request)) {}

QString EDAddCourseStep2ViewController::title() { return EDAddCourseStep2_text("New Course — 2 of 2"); }

// MARK: - Pickers

const std::shared_ptr<EDCourseTypePickerViewController> &EDAddCourseStep2ViewController::courseTypeVC() {
  if (!m_courseTypeVC) {
    m_courseTypeVC = std::make_shared<EDCourseTypePickerViewController>(0, std::nullopt, std::nullopt);
    m_courseTypeVC->setNavigationTitle(EDAddCourseStep2_text("Choose a Type"));
  }
  return m_courseTypeVC;
}

const EDGenericPropertyListViewControllerPtr &EDAddCourseStep2ViewController::categoryVC() {
  if (!m_categoryVC)
    m_categoryVC = std::make_shared<EDGenericPropertyListViewController>(
        EDAddCourseStep2_list(&LMRServerConstants::categories), EDAddCourseStep2_text("Choose a Category"));
  return m_categoryVC;
}

const EDGenericPropertyListViewControllerPtr &EDAddCourseStep2ViewController::subcategoryVC() {
  if (!m_subcategoryVC) {
    const auto category = categoryVC()->selectedCategory();
    m_subcategoryVC = std::make_shared<EDGenericPropertyListViewController>(
        category ? category->children() : QList<LMRGenericPropertyPtr>(), EDAddCourseStep2_text("Choose a Subcategory"));
    m_subcategoryParent = category;
  }
  return m_subcategoryVC;
}

const EDGenericPropertyListViewControllerPtr &EDAddCourseStep2ViewController::languageVC() {
  if (!m_languageVC)
    m_languageVC = std::make_shared<EDGenericPropertyListViewController>(
        EDAddCourseStep2_list(&LMRServerConstants::languages), EDAddCourseStep2_text("Choose a Language"));
  return m_languageVC;
}

const EDGenericPropertyListViewControllerPtr &EDAddCourseStep2ViewController::levelVC() {
  if (!m_levelVC)
    m_levelVC = std::make_shared<EDGenericPropertyListViewController>(
        EDAddCourseStep2_list(&LMRServerConstants::institutionTypes), EDAddCourseStep2_text("Choose a Level"));
  return m_levelVC;
}

const std::shared_ptr<EDInstitutionPickerViewController> &EDAddCourseStep2ViewController::institutionVC() {
  if (!m_institutionVC) {
    const auto teacher = EDAddCourseStep2_teacher();
    m_institutionVC = std::make_shared<EDInstitutionPickerViewController>(
        teacher ? teacher->institutions() : QList<std::shared_ptr<LMRInstitution>>());
    m_institutionVC->setNavigationTitle(EDAddCourseStep2_text("Choose an Institution"));
    m_institutionVC->setShowBackButton(true);
  }
  return m_institutionVC;
}

// MARK: - Appearance

void EDAddCourseStep2ViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setEdgesForExtendedLayout(UIRectEdgeNone);
  navigationItem()->setTitle(title());
  view()->setBackgroundColor(EDThemeNotebook::sharedTheme()->teacherFormBackgroundColor());
  m_step2View = EDAddCourseStep2View::make(CGRectZero, std::static_pointer_cast<EDAddCourseStep2ViewDelegate>(self()));
  m_step2View->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_step2View->setFrame(view()->bounds());
  m_step2View->setContentInset(UIEdgeInsetsMake(32, 0, 32, 0));
  view()->addSubview(m_step2View);

  setDefaultLanguage();

  const auto teacher = EDAddCourseStep2_teacher();
  if (const QVariant type = teacher ? teacher->institutionType() : QVariant(); type.isValid()) {
    const auto levels = levelVC()->categories();
    for (int i = 0; i < levels.size(); ++i) {
      const QVariant code = levels[i]->codeAsNumber();
      if (code.isValid() && code.toLongLong() == type.toLongLong()) {
        m_step2View->setEduLevel(levels[i]);
        levelVC()->setSelectedCategory(levels[i]);
        levelVC()->setSelectedIndex(i);
        break;
      }
    }
  }
  m_step2View->setIsAllowingDiscussions(true);
}

void EDAddCourseStep2ViewController::setDefaultLanguage() {
  const QStringList preferred = NSLocale::preferredLanguages();
  QString device = preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
  if (device.size() > 2) device = device.left(2);
  const auto languages = languageVC()->categories();
  int taken = -1, english = -1;
  for (int i = 0; i < languages.size(); ++i) {
    const QString code = languages[i]->code().toString().toLower();
    if (code == device) {
      taken = i;
      break;
    }
    if (english < 0 && code == QLatin1String("en")) english = i;
  }
  if (taken < 0) taken = english;
  if (taken < 0) return;
  m_step2View->setLanguage(languages[taken]);
  languageVC()->setSelectedCategory(languages[taken]);
  languageVC()->setSelectedIndex(taken);
}

void EDAddCourseStep2ViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  const auto theme = EDThemeNotebook::sharedTheme();
  const auto me = std::static_pointer_cast<UIActionTarget>(self());
  if (!m_nextItem) m_nextItem = theme->nextButtonItemWithTitle(EDAddCourseStep2_text("Next"), me, kEDStep2Next);
  if (!m_backItem) m_backItem = std::make_shared<EDBackBarButtonItem>(EDAddCourseStep2_text("Back"), me, kEDStep2Back);
  navigationItem()->setRightBarButtonItem(m_nextItem);
  navigationItem()->setLeftBarButtonItem(m_backItem);

  if (const auto category = categoryVC()->selectedCategory()) {
    m_step2View->setCategory(category);
    if (category->containsChildren()) {
      m_step2View->setShowsSubcategory(true);
      // Another category with children starts its own list; the list is held per category.
      if (!m_subcategoryVC || m_subcategoryParent != category) {
        m_subcategoryVC = std::make_shared<EDGenericPropertyListViewController>(
            category->children(), EDAddCourseStep2_text("Choose a Subcategory"));
        m_subcategoryParent = category;
        m_step2View->setSubcategory(nullptr);
      }
    } else {
      m_step2View->setShowsSubcategory(false);
    }
  }
  if (m_subcategoryVC && m_subcategoryVC->selectedCategory()) m_step2View->setSubcategory(m_subcategoryVC->selectedCategory());
  if (const auto language = languageVC()->selectedCategory()) m_step2View->setLanguage(language);
  if (courseTypeVC()->isSelfPaced() || courseTypeVC()->isInSession())
    m_step2View->setCourseTypeButtonText(courseTypeVC()->singleLinePickerDescription());
  if (const auto level = levelVC()->selectedCategory()) m_step2View->setEduLevel(level);
  if (const auto institution = institutionVC()->selectedInstitution()) {
    m_step2View->setInstitution(institution);
  } else {
    const auto teacher = EDAddCourseStep2_teacher();
    const auto primary = teacher ? teacher->primaryInstitution() : nullptr;
    m_step2View->setInstitution(primary);
    institutionVC()->setSelectedInstitution(primary);
  }
  updateNextButtonState();
}

void EDAddCourseStep2ViewController::updateNextButtonState() {
  if (!m_nextItem) return;
  const auto type = courseTypeVC();
  m_nextItem->setEnabled(!m_creating && languageVC()->selectedCategory() && (type->isSelfPaced() || type->isInSession()) &&
                         levelVC()->selectedCategory() && categoryVC()->selectedCategory() &&
                         institutionVC()->selectedInstitution() && m_selectedLicenseType);
}

void EDAddCourseStep2ViewController::syncCourseRequest() {
  const auto &request = m_createCourseRequest;
  if (!request) return;
  if (const auto language = languageVC()->selectedCategory()) request->setLanguage(language->code().toString());
  const auto type = courseTypeVC();
  if (type->isSelfPaced()) {
    request->setDuration(type->duration());
    request->setInSession(false);
  } else {
    request->setDuration(QVariant());
    request->setInSession(true);
    request->setStartDate(type->startDate());
    request->setEndDate(type->endDate());
  }
  const auto category = categoryVC()->selectedCategory();
  if (category) request->setCategory(category->codeAsNumber());
  if (category && category->containsChildren()) {
    const auto subcategory = m_subcategoryVC ? m_subcategoryVC->selectedCategory() : nullptr;
    request->setSubCategory(subcategory ? subcategory->codeAsNumber() : QVariant());
  } else {
    request->setSubCategory(QVariant());
  }
  if (const auto institution = institutionVC()->selectedInstitution()) {
    const QVariant id = institution->tarvidId();
    request->setInstitution(id.isValid() && !id.isNull() ? QString::number(id.toLongLong()) : institution->name());
  }
  if (const auto level = levelVC()->selectedCategory()) request->setEduLevel(level->codeAsNumber());
  if (m_selectedLicenseType) request->setLicense(m_selectedLicenseType->shortName());
  request->setAllowsDiscussion(m_step2View && m_step2View->isAllowingDiscussions());
}

// MARK: - Actions

void EDAddCourseStep2ViewController::push(const UIViewControllerPtr &screen) {
  if (const auto navigation = navigationController(); navigation && screen)
    navigation->pushViewControllerAnimated(screen, true);
}

void EDAddCourseStep2ViewController::institutionTapped(const UIControlPtr &) { push(institutionVC()); }
void EDAddCourseStep2ViewController::levelTapped(const UIControlPtr &) { push(levelVC()); }
void EDAddCourseStep2ViewController::languageTapped(const UIControlPtr &) { push(languageVC()); }
void EDAddCourseStep2ViewController::categoryTapped(const UIControlPtr &) { push(categoryVC()); }
void EDAddCourseStep2ViewController::subcategoryTapped(const UIControlPtr &) { push(subcategoryVC()); }
void EDAddCourseStep2ViewController::courseTypeTapped(const UIControlPtr &) { push(courseTypeVC()); }

void EDAddCourseStep2ViewController::licenseTapped(const UIControlPtr &) {
  const auto chooser = EDLicenseViewController::make(m_selectedLicenseType);
  if (!chooser) return;
  chooser->setDelegate(std::static_pointer_cast<EDMaterialLicenseViewControllerDelegate>(self()));
  chooser->setLicenses(EDLicenseType::getLicenses());
  push(chooser);
}

void EDAddCourseStep2ViewController::didSelectLicense(const EDLicenseTypePtr &license) {
  m_selectedLicenseType = license;
  m_step2View->setLicenseType(license);
  if (m_createCourseRequest) m_createCourseRequest->setLicense(license ? license->shortName() : QString());
  updateNextButtonState();
}

void EDAddCourseStep2ViewController::explicitnessChanged(const UIControlPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<UISwitch>(sender);
  if (!toggle) return;
  if (m_createCourseRequest) m_createCourseRequest->setIsExplicit(toggle->isOn());
  m_step2View->setIsCourseExplicit(toggle->isOn());
}

void EDAddCourseStep2ViewController::allowDiscussionsChanged(const UIControlPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<UISwitch>(sender);
  if (!toggle) return;
  if (m_createCourseRequest) m_createCourseRequest->setAllowsDiscussion(toggle->isOn());
  m_step2View->setIsAllowingDiscussions(toggle->isOn());
}

void EDAddCourseStep2ViewController::backTapped() {
  if (m_creating) return;
  syncCourseRequest();
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void EDAddCourseStep2ViewController::cancelTapped() { dismissViewControllerAnimatedCompletion(true); }

void EDAddCourseStep2ViewController::setLocked(bool locked) {
  m_creating = locked;
  if (locked) {
    const auto navigation = navigationController();
    const CGFloat height = navigation ? navigation->navigationBar()->bounds().size.height : 44;
    m_progressView =
        EDProgressView::viewWithFrameProgressText(CGRectMake(0, 0, 0, height), EDAddCourseStep2_text("Creating Course..."));
    navigationItem()->setTitleView(m_progressView);
  } else {
    if (m_progressView) m_progressView->removeFromSuperview();
    m_progressView.reset();
    navigationItem()->setTitleView(nullptr);
    navigationItem()->setTitle(title());
  }
  if (m_backItem) m_backItem->setEnabled(!locked);
  if (const auto left = navigationItem()->leftBarButtonItem()) left->setEnabled(!locked);
  m_step2View->setUserInteractionEnabled(!locked);
  m_step2View->layer()->setOpacity(locked ? 0.2f : 1.0f);
  if (locked && m_nextItem) m_nextItem->setEnabled(false);
  else updateNextButtonState();
}

void EDAddCourseStep2ViewController::nextTapped() {
  if (m_creating) return;
  syncCourseRequest();
  setLocked(true);
  // The service wraps the description in place; a retry must send it wrapped once.
  const QString description = m_createCourseRequest ? m_createCourseRequest->descriptionBody() : QString();
  const std::weak_ptr<EDAddCourseStep2ViewController> weak = self();
  LMRCourseService().createCourse(m_createCourseRequest, [weak, description](const auto &, const NSErrorPtr &error) {
    const auto me = weak.lock();
    if (!me) return;
    if (error) {
      if (me->m_createCourseRequest) me->m_createCourseRequest->setDescriptionBody(description);
      me->createFailed(error);
      return;
    }
    me->dismissViewControllerAnimatedCompletion(true, [] {
      const auto root = EDRootViewController::sharedInstance();
      if (!root) return;
      root->switchToTeacherViewController([] { LMRCourseService().fetchLiteCoursesWithCompletion([](const auto &) {}); });
    });
  });
}

void EDAddCourseStep2ViewController::createFailed(const NSErrorPtr &error) {
  setLocked(false);
  if (isCourseQuotaExceeded(error)) {
    m_alert = std::make_shared<UIAlertView>(
        EDAddCourseStep2_text("Course limit reached."),
        EDAddCourseStep2_text("You cannot create another course because you have reached your %@ course limit.")
            .replace(QStringLiteral("%@"), QVLocalizedStringFromNumber(EDTeacherDashboardViewController::kCourseLimit)),
        std::weak_ptr<UIAlertViewDelegate>(), EDAddCourseStep2_text("OK"));
  } else if (ED::isErrorPresentedToUser(error)) {
    return;
  } else {
    m_alert = std::make_shared<UIAlertView>(EDAddCourseStep2_text("Course Not Created"),
                                            EDAddCourseStep2_text("The course could not be created. Try again later."),
                                            std::weak_ptr<UIAlertViewDelegate>(), EDAddCourseStep2_text("OK"));
  }
  m_alert->show();
}

bool EDAddCourseStep2ViewController::performActionWithSenderForEvent(const QString &action,
                                                                     const UIActionTargetPtr &sender,
                                                                     const std::shared_ptr<UIEvent> &event) {
  if (action == kEDStep2Next)
    nextTapped();
  else if (action == kEDStep2Back)
    backTapped();
  else
    return UIViewController::performActionWithSenderForEvent(action, sender, event);
  return true;
}
