#include "Controllers/Teacher/Import/EDOpenInLiteCoursesViewController.h"

#include "Controllers/Teacher/EDTeacherCoursesTableViewController.h"
#include "Network/LMRQXSession.h"
#include "Shell/Theme/EDThemeNotebook.h"

#include "Foundation/NSLocalizedString.h"
#include "Foundation/dispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

const UIImageViewPtr &EDOpenInLiteCourseCell::checkmarkView() {
  if (!m_checkmarkView) m_checkmarkView = std::make_shared<UIImageView>(UIImage::imageNamed(QStringLiteral("blue_checkmark")));
  return m_checkmarkView;
}

void EDOpenInLiteCourseCell::layoutSubviews() {
  if (accessoryView() != checkmarkView()) setAccessoryView(checkmarkView());
  checkmarkView()->setHidden(!m_isSelectedCell);
  textLabel()->setTextColor(m_isSelectedCell ? EDThemeNotebook::sharedTheme()->keyColor() : UIColor::blackColor());
  UITableViewCell::layoutSubviews();
}

void EDOpenInLiteCoursesViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  tableView()->registerClassForCellReuseIdentifier<EDOpenInLiteCourseCell>(kCellIdentifier);
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("Add to...")));
  loadLitesCourses();
  m_selectedIndexPath = NSIndexPath::indexPathForRow(0, 0);
}

void EDOpenInLiteCoursesViewController::loadLitesCourses() {
  m_courses = EDTeacherCoursesTableViewController::sortedCourseList(LMRQXSession::currentFilteredLiteCourses());
}

NSInteger EDOpenInLiteCoursesViewController::numberOfSectionsInTableView(const UITableViewPtr &) { return 1; }

NSInteger EDOpenInLiteCoursesViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_courses.size()) + 1;
}

UITableViewCellPtr EDOpenInLiteCoursesViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                            const NSIndexPath &indexPath) {
  const auto cell = std::static_pointer_cast<EDOpenInLiteCourseCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath));
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
  cell->textLabel()->setFont(UIFont::systemFontOfSize(17));
  const NSInteger row = indexPath.row();
  cell->textLabel()->setText(row == 0 ? NSLocalizedString(QStringLiteral("My Materials"))
                                      : m_courses.value(row - 1) ? m_courses.value(row - 1)->longName()
                                                                 : QString());
  cell->setIsSelectedCell(indexPath == m_selectedIndexPath);
  return cell;
}

void EDOpenInLiteCoursesViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView,
                                                                const NSIndexPath &indexPath) {
  m_selectedIndexPath = indexPath;
  if (const auto cell = std::dynamic_pointer_cast<EDOpenInLiteCourseCell>(tableView->cellForRowAtIndexPath(indexPath)))
    cell->setIsSelectedCell(true);
  handleSelectionForDelegates(indexPath.row());
  const std::weak_ptr<UITableView> table = tableView;
  dispatch_async(dispatch_get_main_queue(), [table] {
    if (const auto t = table.lock()) t->reloadData();
  });
}

void EDOpenInLiteCoursesViewController::handleSelectionForDelegates(NSInteger row) {
  const auto listener = delegate();
  if (!listener) return;
  if (row == 0)
    listener->didSelectMyMaterials();
  else if (const auto course = m_courses.value(row - 1))
    listener->didSelectLiteCourse(course);
}
