#include "Controllers/Teacher/EDInstitutionPickerViewController.h"

#include "Shell/Theme/EDThemeNotebook.h"
#include "Shell/UIAlertView+BlockBased.h"
#include "Teacher/LMRInstitution.h"
#include "Teacher/NSString+LMR.h"

#include "Foundation/NSLocalizedString.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITextField.h"

namespace {
const QString kEDInstitutionBack = QStringLiteral("didTapBack:");
const QString kEDInstitutionCell = QStringLiteral("institutionCell");
} // namespace

EDInstitutionPickerViewController::EDInstitutionPickerViewController(
    const QList<std::shared_ptr<LMRInstitution>> &institutions)
    : m_institutions(institutions), m_createdInstitution(std::make_shared<LMRInstitution>()) {
  m_institutions.append(m_createdInstitution);
}

void EDInstitutionPickerViewController::setSelectedInstitution(const std::shared_ptr<LMRInstitution> &institution) {
  m_selectedInstitution = institution;
  if (isViewLoaded()) view()->setNeedsLayout();
}

bool EDInstitutionPickerViewController::isNewInstitution() const {
  return m_selectedInstitution && m_selectedInstitution == m_createdInstitution;
}

QString EDInstitutionPickerViewController::newInstitutionText() {
  return NSLocalizedString(QStringLiteral("Other..."));
}

void EDInstitutionPickerViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  const auto theme = EDThemeNotebook::sharedTheme();
  view()->setBackgroundColor(theme->teacherFormBackgroundColor());
  if (m_usedInCourseSettings) {
    setEdgesForExtendedLayout(UIRectEdgeAll);
  } else {
    setEdgesForExtendedLayout(UIRectEdgeNone);
    setAutomaticallyAdjustsScrollViewInsets(false);
  }
  const CGRect bounds = view()->bounds();
  m_tableContainer = std::make_shared<UIView>(CGRectMake(32, 0, bounds.size.width - 64, bounds.size.height));
  m_tableContainer->setBackgroundColor(theme->teacherFormBackgroundColor());
  m_tableContainer->layer()->setCornerRadius(6);
  m_tableContainer->setClipsToBounds(true);
  m_tableContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

  m_tableView = std::make_shared<UITableView>(m_tableContainer->bounds(), UITableViewStylePlain);
  const CGFloat width = m_tableContainer->bounds().size.width;
  m_tableView->setTableHeaderView(std::make_shared<UIView>(CGRectMake(0, 0, width, 32)));
  m_tableView->setTableFooterView(std::make_shared<UIView>(CGRectMake(0, 0, width, 32)));
  m_tableView->registerClassForCellReuseIdentifier<UITableViewCell>(kEDInstitutionCell);
  m_tableView->setBackgroundColor(theme->teacherFormBackgroundColor());
  m_tableView->setSeparatorColor(theme->teacherDividerLineColor());
  m_tableView->setClipsToBounds(true);
  m_tableView->setRowHeight(44);
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto me = std::static_pointer_cast<EDInstitutionPickerViewController>(shared_from_this());
  m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
  m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
  m_tableContainer->addSubview(m_tableView);

  navigationItem()->setTitle(m_navigationTitle);
  view()->addSubview(m_tableContainer);
  if (m_showBackButton) setupStandardBackButton();
}

void EDInstitutionPickerViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (isNewInstitution()) return;
  // A name typed for "Other..." and then left for another row is forgotten.
  m_createdInstitution->setName(QString());
  if (!m_tableView) return;
  const auto last = NSIndexPath::indexPathForRow(m_institutions.size() - 1, 0);
  if (const auto cell = m_tableView->cellForRowAtIndexPath(last)) cell->textLabel()->setText(newInstitutionText());
}

void EDInstitutionPickerViewController::setupStandardBackButton() {
  // A theme of its own, as the picker's Back item always was.
  const auto theme = std::make_shared<EDThemeNotebook>();
  navigationItem()->setLeftBarButtonItem(
      theme->backButtonItemWithTitle(NSLocalizedString(QStringLiteral("Back")),
                                     std::static_pointer_cast<UIActionTarget>(shared_from_this()), kEDInstitutionBack));
}

void EDInstitutionPickerViewController::didTapBack() {
  if (const auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool EDInstitutionPickerViewController::performActionWithSenderForEvent(const QString &action,
                                                                        const UIActionTargetPtr &sender,
                                                                        const std::shared_ptr<UIEvent> &event) {
  if (action == kEDInstitutionBack) {
    didTapBack();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}

NSInteger EDInstitutionPickerViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_institutions.size();
}

UITableViewCellPtr EDInstitutionPickerViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  const auto cell = tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDInstitutionCell, indexPath);
  const auto institution = m_institutions.value(indexPath.row());
  const bool last = indexPath.row() == m_institutions.size() - 1;
  cell->textLabel()->setText(last ? newInstitutionText() : (institution ? institution->name() : QString()));
  const bool chosen = institution && m_selectedInstitution && institution->isEqualToInstitution(m_selectedInstitution);
  cell->setAccessoryType(chosen ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  return cell;
}

std::optional<NSIndexPath> EDInstitutionPickerViewController::willSelectRowAtIndexPath(const UITableViewPtr &,
                                                                                       const NSIndexPath &indexPath) {
  if (indexPath.row() == m_institutions.size() - 1)
    askForNewInstitution(indexPath);
  else
    selectInstitutionAtIndexPath(indexPath);
  return indexPath;
}

void EDInstitutionPickerViewController::askForNewInstitution(const NSIndexPath &indexPath) {
  const std::weak_ptr<EDInstitutionPickerViewController> weak =
      std::static_pointer_cast<EDInstitutionPickerViewController>(shared_from_this());
  auto alert = std::make_shared<UIAlertViewPtr>();
  *alert = ED::alertViewWithSelectedIndexHandler(
      NSLocalizedString(QStringLiteral("New Institution")), QString(), NSLocalizedString(QStringLiteral("Cancel")),
      [weak, alert, indexPath](NSInteger index) {
        const auto shown = std::exchange(*alert, nullptr);
        const auto me = weak.lock();
        if (!me || index != 1 || !shown) return;
        const QString name = LMR::trim(shown->textFieldAtIndex(0)->text());
        if (LMR::isEmptyString(name)) return;
        me->m_createdInstitution->setName(name);
        me->selectInstitutionAtIndexPath(indexPath);
        if (const auto cell = me->m_tableView->cellForRowAtIndexPath(indexPath)) {
          cell->textLabel()->setText(name);
          cell->setNeedsLayout();
        }
      },
      {NSLocalizedString(QStringLiteral("OK"))});
  (*alert)->setAlertViewStyle(UIAlertViewStylePlainTextInput);
  (*alert)->show();
}

void EDInstitutionPickerViewController::selectInstitutionAtIndexPath(const NSIndexPath &indexPath) {
  for (NSInteger row = 0; row < m_institutions.size(); ++row)
    if (const auto cell =
            m_tableView ? m_tableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)) : nullptr)
      cell->setAccessoryType(UITableViewCellAccessoryNone);
  if (m_tableView)
    if (const auto cell = m_tableView->cellForRowAtIndexPath(indexPath))
      cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
  m_selectedInstitution = m_institutions.value(indexPath.row());
  if (const auto listener = delegate()) listener->didSelectInstitution(m_selectedInstitution);
}
