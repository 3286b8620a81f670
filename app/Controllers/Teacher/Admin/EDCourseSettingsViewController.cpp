#include "Controllers/Teacher/Admin/EDCourseSettingsViewController.h"

#include "Network/LMRQXSession.h"
#include "Shell/Categories/NSError+EDErrorExtensions.h"
#include "Teacher/LMRCourseService.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/LMRServerConstants.h"
#include "Teacher/LMRTeacher.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/NSNumber.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISwitch.h"
#include "Views/UIColor+QVAdditions.h"

#include <cmath>

namespace {

QString EDCourseSettings_text(const char *key) { return NSLocalizedString(QString::fromUtf8(key)); }

std::shared_ptr<LMRServerConstants> EDCourseSettings_constants() {
  const auto session = LMRQXSession::sharedInstance();
  return session ? session->serverConstants() : nullptr;
}

NSInteger EDCourseSettings_integer(const QVariant &value) { return NSInteger(value.toLongLong()); }

// A missing value always differs, so choosing anything for an unset field is a change.
bool EDCourseSettings_sameNumber(const QVariant &a, const QVariant &b) {
  return a.isValid() && !a.isNull() && b.isValid() && !b.isNull() && a.toLongLong() == b.toLongLong();
}

} // namespace

// MARK: - Views and pickers

const UIScrollViewPtr &EDCourseSettingsViewController::scrollView() {
  if (!m_scrollView) {
    m_scrollView = std::make_shared<UIScrollView>(CGRectZero);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  }
  return m_scrollView;
}

const UILabelPtr &EDCourseSettingsViewController::explanationLabel() {
  if (!m_explanationLabel) {
    m_explanationLabel = std::make_shared<UILabel>(CGRectZero);
    m_explanationLabel->setText(
        NSLocalizedString(QStringLiteral("Edit information about your course. Changes take place immediately.")));
    m_explanationLabel->setFont(UIFont::systemFontOfSize(14));
    m_explanationLabel->setTextColor(QV::colorWithHexValue(0x535353));
  }
  return m_explanationLabel;
}

const EDCourseSettingCourseNameSectionViewPtr &EDCourseSettingsViewController::courseNameSectionView() {
  if (!m_courseNameSectionView) {
    m_courseNameSectionView = EDCourseSettingCourseNameSectionView::make(CGRectZero);
    const auto me = self();
    for (const EDCellTextFieldPtr &row : {m_courseNameSectionView->courseNameTextField(),
                                          m_courseNameSectionView->shortNameTextField(),
                                          m_courseNameSectionView->departmentTextField()}) {
      const UITextFieldPtr &field = row->rightTextField();
      field->setDelegate(std::static_pointer_cast<UITextFieldDelegate>(me));
      field->addTargetActionForControlEvents(me, QStringLiteral("textFieldDidEndEditing:"),
                                             &EDCourseSettingsViewController::textFieldEdited,
                                             UIControlEventEditingChanged);
    }
  }
  return m_courseNameSectionView;
}

const EDAddCourseStep2ViewPtr &EDCourseSettingsViewController::courseInstitutionSectionView() {
  if (!m_courseInstitutionSectionView) {
    m_courseInstitutionSectionView =
        EDAddCourseStep2View::make(CGRectZero, std::static_pointer_cast<EDAddCourseStep2ViewDelegate>(self()));
    m_courseInstitutionSectionView->setAutoresizingMask(UIViewAutoresizingNone);
    m_courseInstitutionSectionView->setIsCourseSettings(true);
    m_courseInstitutionSectionView->setScrollEnabled(false);
  }
  return m_courseInstitutionSectionView;
}

const std::shared_ptr<EDCourseTypePickerViewController> &EDCourseSettingsViewController::courseTypeVC() {
  if (!m_courseTypeVC) {
    m_courseTypeVC = std::make_shared<EDCourseTypePickerViewController>(0, std::nullopt, std::nullopt);
    m_courseTypeVC->setDelegate(std::static_pointer_cast<EDCourseTypePickerViewDelegate>(self()));
    m_courseTypeVC->setIsCourseSettings(true);
  }
  return m_courseTypeVC;
}

namespace {

EDGenericPropertyListViewControllerPtr EDCourseSettings_list(const QList<LMRGenericPropertyPtr> &choices,
                                                             const char *title, int type,
                                                             const std::shared_ptr<EDCourseSettingPickerDelegate> &delegate) {
  auto list = std::make_shared<EDGenericPropertyListViewController>(choices, EDCourseSettings_text(title));
  list->setIsCourseSttingConfiguration(true);
  list->setType(type);
  list->setDelegate(delegate);
  return list;
}

template <class List> List EDCourseSettings_choices(List (LMRServerConstants::*list)() const) {
  const auto constants = EDCourseSettings_constants();
  return constants ? ((*constants).*list)() : List();
}

} // namespace

const EDGenericPropertyListViewControllerPtr &EDCourseSettingsViewController::levelVC() {
  if (!m_levelVC)
    m_levelVC = EDCourseSettings_list(EDCourseSettings_choices(&LMRServerConstants::institutionTypes), "Choose a Level",
                                      LevelList, self());
  return m_levelVC;
}

const EDGenericPropertyListViewControllerPtr &EDCourseSettingsViewController::languageVC() {
  if (!m_languageVC)
    m_languageVC = EDCourseSettings_list(EDCourseSettings_choices(&LMRServerConstants::languages), "Choose a Language",
                                         LanguageList, self());
  return m_languageVC;
}

const EDGenericPropertyListViewControllerPtr &EDCourseSettingsViewController::categoryVC() {
  if (!m_categoryVC)
    m_categoryVC = EDCourseSettings_list(EDCourseSettings_choices(&LMRServerConstants::categories), "Choose a Category",
                                         CategoryList, self());
  return m_categoryVC;
}

const EDGenericPropertyListViewControllerPtr &EDCourseSettingsViewController::subcategoryVC() {
  if (!m_subcategoryVC) {
    const auto chosen = categoryVC()->selectedCategory();
    m_subcategoryVC = EDCourseSettings_list(chosen ? chosen->children() : QList<LMRGenericPropertyPtr>(),
                                            "Choose a Subcategory", SubcategoryList, self());
  }
  return m_subcategoryVC;
}

const std::shared_ptr<EDInstitutionPickerViewController> &EDCourseSettingsViewController::institutionVC() {
  if (!m_institutionVC) {
    const auto session = LMRQXSession::sharedInstance();
    const auto teacher = session ? session->teacher() : nullptr;
    m_institutionVC = std::make_shared<EDInstitutionPickerViewController>(
        teacher ? teacher->institutions() : QList<std::shared_ptr<LMRInstitution>>());
    m_institutionVC->setIsUsedInCourseSettings(true);
    m_institutionVC->setShowBackButton(true);
    m_institutionVC->setDelegate(std::static_pointer_cast<EDCourseSettingPickerDelegate>(self()));
    m_institutionVC->setNavigationTitle(EDCourseSettings_text("Choose an Institution"));
  }
  return m_institutionVC;
}

// MARK: - Appearance and layout

void EDCourseSettingsViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(QV::colorWithHexValue(0xEAEAEA));
  m_courseIsDirty = false;
  m_isShowingGenericViewController = false;
  view()->addSubview(scrollView());
  scrollView()->addSubview(explanationLabel());
  scrollView()->addSubview(courseNameSectionView());
  scrollView()->addSubview(courseInstitutionSectionView());
}

void EDCourseSettingsViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  reloadCourseSettingsData();
  updateNavigationbar();
}

void EDCourseSettingsViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  m_isShowingGenericViewController = false;
}

void EDCourseSettingsViewController::updateNavigationbar() {
  const auto navigation = navigationController();
  if (navigation && navigation->viewControllers().size() <= 1) navigation->setNavigationBarHidden(true);
}

void EDCourseSettingsViewController::viewWillLayoutSubviews() {
  UIViewController::viewWillLayoutSubviews();
  const auto parent = parentViewController();
  const CGSize size = (parent && parent->isViewLoaded() ? parent->view() : view())->bounds().size;
  scrollView()->setFrame(CGRectMake(0, 0, std::round(size.width), std::round(size.height)));
  const auto &label = explanationLabel();
  label->sizeToFit();
  label->setFrame(CGRectIntegral(CGRectMake(40, 35, label->frame().size.width, label->frame().size.height)));
  const CGFloat cardY = CGRectGetMaxY(label->frame()) + 5;
  courseNameSectionView()->setFrame(CGRectIntegral(CGRectMake(30, cardY, size.width - 60, 135)));
  const auto &form = courseInstitutionSectionView();
  const CGFloat formY = CGRectGetMaxY(courseNameSectionView()->frame()) + 22;
  form->setFrame(CGRectIntegral(CGRectMake(0, formY, size.width, std::max<CGFloat>(form->UIView::frame().size.height, 1))));
  form->setNeedsLayout();
  form->layoutIfNeeded();
  form->setFrame(CGRectIntegral(CGRectMake(0, formY, size.width, form->contentSize().height)));
  scrollView()->setContentSize(CGSizeMake(std::round(size.width), std::round(CGRectGetMaxY(form->UIView::frame()))));
}

// MARK: - The draft into the rows

void EDCourseSettingsViewController::reloadCourseSettingsData() {
  const LMRCoursePtr current = LMRQXSession::currentCourse();
  m_course = current ? std::dynamic_pointer_cast<LMRCourse>(current->deepCopy()) : nullptr;
  // Unsaved edits go back onto the course the session holds now.
  if (m_course && m_courseIsDirty)
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) m_course->setValueForKey(it.key(), it.value());
  if (!m_courseIsDirty) m_edits.clear();
  reloadRows();
}

void EDCourseSettingsViewController::reloadRows() {
  const auto &names = courseNameSectionView();
  const auto &form = courseInstitutionSectionView();
  const auto constants = EDCourseSettings_constants();
  const LMRCoursePtr &course = m_course;
  if (!course) return;
  names->setCourseNameText(course->longName());
  names->setShortNameText(course->shortName());
  names->setDepartmentText(course->department());

  form->setInstitution(course->institution());
  form->setEduLevel(constants ? constants->lookupForEduLevel(EDCourseSettings_integer(course->eduLevel())) : nullptr);
  form->setLanguage(constants ? constants->lookupForLanguage(course->language()) : nullptr);
  form->setIsCourseExplicit(NSNumber::boolValue(course->isExplicit()));

  m_selectedCategory = constants ? constants->lookupForCategory(EDCourseSettings_integer(course->category())) : nullptr;
  form->setCategory(m_selectedCategory);
  form->setShowsSubcategory(true);
  if (course->containsSubcategory()) {
    const auto subcategory =
        constants ? constants->lookupForSubcategory(EDCourseSettings_integer(course->subCategory()), m_selectedCategory)
                  : nullptr;
    form->setSubcategory(subcategory);
    m_selectedSubCategory = subcategory;
  } else {
    form->setSubcategory(nullptr);
  }
  form->setCourseTypeButtonTitleRightTitle(course->localizedCourseTypeTitle(), course->formatedDuration());
  if (course->isPublicCourse())
    form->hideDiscussions();
  else
    form->setIsAllowingDiscussions(NSNumber::boolValue(course->allowsDiscussion()));
  form->setNeedsLayout();
  view()->setNeedsLayout();
}

// MARK: - Edits

void EDCourseSettingsViewController::edit(const QString &key, const QVariant &value) {
  m_courseIsDirty = true;
  ++m_editGeneration;
  if (m_course) m_course->setValueForKey(key, value);
  keep(key, value.isValid());
}

void EDCourseSettingsViewController::keep(const QString &key, bool present) {
  // A cleared field is kept as cleared, whatever its getter reads for a missing value.
  m_edits.insert(key, present && m_course ? m_course->valueForKey(key) : QVariant());
}

void EDCourseSettingsViewController::textFieldEdited(const UIActionTargetPtr &sender) {
  if (const auto field = std::dynamic_pointer_cast<UITextField>(sender)) textFieldDidEndEditing(field);
}

void EDCourseSettingsViewController::textFieldDidEndEditing(const UITextFieldPtr &textField) {
  if (!textField || !m_course) return;
  // Told apart by the row they belong to: placeholders may read alike in a translation.
  const auto &names = courseNameSectionView();
  QString key;
  if (textField == names->departmentTextField()->rightTextField())
    key = QStringLiteral("department");
  else if (textField == names->shortNameTextField()->rightTextField())
    key = QStringLiteral("shortName");
  else if (textField == names->courseNameTextField()->rightTextField())
    key = QStringLiteral("longName");
  else
    return;
  const QString text = textField->text();
  if (text == m_course->valueForKey(key).toString()) return;
  edit(key, text);
}

void EDCourseSettingsViewController::explicitnessChanged(const UIControlPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<UISwitch>(sender);
  if (!toggle) return;
  edit(QStringLiteral("isExplicit"), NSNumber::numberWithBool(toggle->isOn()));
  courseInstitutionSectionView()->setIsCourseExplicit(toggle->isOn());
}

void EDCourseSettingsViewController::allowDiscussionsChanged(const UIControlPtr &sender) {
  const auto toggle = std::dynamic_pointer_cast<UISwitch>(sender);
  if (!toggle) return;
  edit(QStringLiteral("allowsDiscussion"), NSNumber::numberWithBool(toggle->isOn()));
  courseInstitutionSectionView()->setIsAllowingDiscussions(toggle->isOn());
}

void EDCourseSettingsViewController::licenseTapped(const UIControlPtr &) {}

// MARK: - Pickers

void EDCourseSettingsViewController::pushGenericViewController(const UIViewControllerPtr &picker) {
  const auto navigation = navigationController();
  if (!navigation || !picker) return;
  m_isShowingGenericViewController = true;
  picker->setAutomaticallyAdjustsScrollViewInsets(true);
  picker->setEdgesForExtendedLayout(UIRectEdgeAll);
  navigation->setNavigationBarHidden(false);
  navigation->pushViewControllerAnimated(picker, true);
}

void EDCourseSettingsViewController::courseTypeTapped(const UIControlPtr &) {
  if (!m_course) return;
  const auto &picker = courseTypeVC();
  if (m_course->isInSession())
    picker->setInSessionWithStartDate(m_course->startDate(), m_course->endDate());
  else
    picker->setSelfPaceWithDuration(m_course->duration().toInt());
  pushGenericViewController(picker);
}

void EDCourseSettingsViewController::categoryTapped(const UIControlPtr &) {
  categoryVC()->setSelectedCategory(m_selectedCategory);
  pushGenericViewController(categoryVC());
}

void EDCourseSettingsViewController::subcategoryTapped(const UIControlPtr &) {
  const auto &list = subcategoryVC();
  if (m_selectedCategory) {
    list->setCategories(m_selectedCategory->children());
    list->setSelectedCategory(m_selectedSubCategory);
  }
  pushGenericViewController(list);
}

void EDCourseSettingsViewController::institutionTapped(const UIControlPtr &) {
  institutionVC()->setSelectedInstitution(m_course ? m_course->institution() : nullptr);
  pushGenericViewController(institutionVC());
}

void EDCourseSettingsViewController::levelTapped(const UIControlPtr &) {
  const auto constants = EDCourseSettings_constants();
  if (constants && m_course)
    levelVC()->setSelectedCategory(constants->lookupForEduLevel(EDCourseSettings_integer(m_course->eduLevel())));
  pushGenericViewController(levelVC());
}

void EDCourseSettingsViewController::languageTapped(const UIControlPtr &) {
  const auto constants = EDCourseSettings_constants();
  if (constants && m_course) languageVC()->setSelectedCategory(constants->lookupForLanguage(m_course->language()));
  pushGenericViewController(languageVC());
}

void EDCourseSettingsViewController::didSelectCategoryForType(const LMRGenericPropertyPtr &choice, int type) {
  m_isShowingGenericViewController = false;
  if (!choice || !m_course) return;
  switch (type) {
  case LevelList: {
    const QString level = QString::number(choice->codeAsNumber().toLongLong());
    if (level != m_course->eduLevel()) edit(QStringLiteral("eduLevel"), level);
    break;
  }
  case LanguageList: {
    const QString language = choice->code().toString();
    if (language != m_course->language()) edit(QStringLiteral("language"), language);
    break;
  }
  case CategoryList:
    if (!EDCourseSettings_sameNumber(choice->codeAsNumber(), m_course->category())) {
      edit(QStringLiteral("category"), choice->codeAsNumber());
      edit(QStringLiteral("subCategory"), QVariant());
      m_selectedSubCategory.reset();
      m_selectedCategory = choice;
    }
    break;
  case SubcategoryList:
    if (!EDCourseSettings_sameNumber(choice->codeAsNumber(), m_course->subCategory())) {
      edit(QStringLiteral("subCategory"), choice->codeAsNumber());
      m_selectedSubCategory = choice;
    }
    break;
  default:
    return;
  }
  reloadRows();
}

void EDCourseSettingsViewController::didSelectInstitution(const std::shared_ptr<LMRInstitution> &institution) {
  m_isShowingGenericViewController = false;
  if (!institution || !m_course) return;
  const auto current = m_course->institution();
  // Two institutions without identifiers differ: one typed under Other... is always new.
  if (!current || !EDCourseSettings_sameNumber(institution->tarvidId(), current->tarvidId())) {
    m_courseIsDirty = true;
    ++m_editGeneration;
    m_course->setInstitution(institution);
    keep(QStringLiteral("institution"));
  }
  reloadRows();
}

void EDCourseSettingsViewController::didUpdateCourseTypeInSession(const NSDate &startDate, const NSDate &endDate) {
  if (!m_course) return;
  if (m_course->startDate() == startDate && m_course->endDate() == endDate) {
    reloadRows();
    return;
  }
  edit(QStringLiteral("duration"), QStringLiteral("1"));
  edit(QStringLiteral("inSession"), 1);
  m_course->setStartDate(startDate);
  m_course->setEndDate(endDate);
  keep(QStringLiteral("startDate"));
  keep(QStringLiteral("endDate"));
  reloadRows();
}

void EDCourseSettingsViewController::didUpdateCourseTypeSelfPaced(int weeks) {
  if (!m_course) return;
  const QString duration = QString::number(weeks);
  if (m_course->duration() == duration && m_course->inSession().toInt() != 1) {
    reloadRows();
    return;
  }
  edit(QStringLiteral("inSession"), 0);
  m_course->setStartDate(std::nullopt);
  m_course->setEndDate(std::nullopt);
  keep(QStringLiteral("startDate"), false);
  keep(QStringLiteral("endDate"), false);
  edit(QStringLiteral("duration"), duration);
  reloadRows();
}

void EDCourseSettingsViewController::resetViewControllers() {
  if (!m_courseTypeVC) return;
  if (const auto navigation = m_courseTypeVC->navigationController()) navigation->popToRootViewControllerAnimated(false);
}

// MARK: - Saving

void EDCourseSettingsViewController::save() {
  if (!m_course || !isViewLoaded()) return;
  const auto &names = courseNameSectionView();
  const QString longName = names->courseNameTextField()->rightTextField()->text();
  const QString shortName = names->shortNameTextField()->rightTextField()->text();
  const QString department = names->departmentTextField()->rightTextField()->text();
  if (longName.isEmpty() || shortName.isEmpty() || department.isEmpty()) return;
  if (!m_courseIsDirty || m_isShowingGenericViewController || m_saving) return;
  m_course->setLongName(longName);
  m_course->setShortName(shortName);
  m_course->setDepartment(department);
  for (const char *key : {"longName", "shortName", "department"}) keep(QString::fromUtf8(key));
  if (m_courseTypeVC) {
    const auto &picker = m_courseTypeVC;
    if (picker->isSelfPaced()) {
      m_course->setDuration(QString::number(picker->duration()));
      m_course->setInSession(NSNumber::numberWithBool(false));
      keep(QStringLiteral("duration"));
      keep(QStringLiteral("inSession"));
    } else if (picker->isInSession()) {
      m_course->setDuration(QString());
      m_course->setInSession(NSNumber::numberWithBool(true));
      m_course->setStartDate(picker->startDate());
      m_course->setEndDate(picker->endDate());
      keep(QStringLiteral("duration"), false);
      for (const char *key : {"inSession", "startDate", "endDate"}) keep(QString::fromUtf8(key));
    }
  }
  // A public course has no discussions row: it keeps what it stores.
  if (!m_course->isPublicCourse()) {
    m_course->setAllowsDiscussion(NSNumber::numberWithBool(courseInstitutionSectionView()->isAllowingDiscussions()));
    keep(QStringLiteral("allowsDiscussion"));
  }
  const auto sent = std::dynamic_pointer_cast<LMRCourse>(m_course->deepCopy());
  if (!sent) return;
  m_saving = true;
  const quint64 generation = m_editGeneration;
  const std::weak_ptr<EDCourseSettingsViewController> weak = self();
  LMRCourseService().updateCourse(sent, [weak, generation](const LMRCoursePtr &course, const NSErrorPtr &error) {
    const auto me = weak.lock();
    if (!me) return;
    me->m_saving = false;
    if (error) {
      me->saveFailed(error);
      return;
    }
    // Edits made while the save was out stay unsaved.
    if (generation == me->m_editGeneration) {
      me->m_courseIsDirty = false;
      me->m_edits.clear();
    }
    if (course) me->reloadCourseSettingsData();
  });
}

void EDCourseSettingsViewController::saveFailed(const NSErrorPtr &error) {
  if (ED::isErrorPresentedToUser(error)) return;
  m_alert = std::make_shared<UIAlertView>(QString(), NSLocalizedString(QStringLiteral("Unable to submit request, please try again later.")),
                                          std::weak_ptr<UIAlertViewDelegate>(), EDCourseSettings_text("OK"));
  m_alert->show();
}
