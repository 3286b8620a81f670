#include "Controllers/Courses/EDInfoOutlineViewController.h"

#include "Controllers/Courses/EDInfoOutlineCell.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSSortDescriptor.h"
#include "Device/QVDevice.h"
#include "Model/EDEnhancedCourse.h"
#include "Model/EDPost.h"
#include "Model/EDTopic.h"
#include "Model/EDWebPage.h"
#include "Shell/Categories/NSString+EDAdditions.h"
#include "Shell/Navigation/EDUINavigationURL.h"
#include "Shell/Root/EDRootViewController.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>

namespace {

const QString kEDInfoOutlineCellIdentifier = QStringLiteral("EDInfoOutlineViewController");

} // namespace

EDInfoOutlineViewController::~EDInfoOutlineViewController() {
  if (m_outlineTableView) {
    m_outlineTableView->setDataSource({});
    m_outlineTableView->setDelegate({});
  }
}

void EDInfoOutlineViewController::loadView() {
  auto container = std::make_shared<UIView>(CGRectZero);
  container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  m_outlineTableView = std::make_shared<UITableView>(CGRectZero, UITableViewStylePlain);
  m_outlineTableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto self = std::static_pointer_cast<EDInfoOutlineViewController>(shared_from_this());
  m_outlineTableView->setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  m_outlineTableView->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  m_outlineTableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
  m_outlineTableView->registerClassForCellReuseIdentifier<EDInfoOutlineCell>(kEDInfoOutlineCellIdentifier);
  m_outlineTableView->setTableHeaderView(
      std::make_shared<UIView>(CGRectMake(0, 0, 320, QVDeviceIsPadIdiom() ? 30 : 15)));
  container->addSubview(m_outlineTableView);
  setView(container);
}

void EDInfoOutlineViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  reloadInfoPageData();
}

void EDInfoOutlineViewController::setInfoPageID(const QString &pageID) {
  if (pageID == m_infoPageID) return;
  m_infoPageID = pageID;
  if (isViewLoaded()) reloadInfoPageData();
}

void EDInfoOutlineViewController::reloadInfoPageData() {
  const auto page = fetchInfoPage(m_moc, m_infoPageID);
  if (!page) return;
  if (QVDeviceIsPhoneIdiom()) navigationItem()->setTitle(page->title());
  const auto course = page->course();
  m_courseID = course ? course->courseID() : QString();
  m_topicsList = course ? constructTopicsListWithCourse(course) : std::vector<EDOutlineListItemPtr>();
  m_numberFormat = course ? quint16(course->outlineNumberFormat()) : 0;
  if (isViewLoaded()) m_outlineTableView->reloadData();
}

std::vector<EDOutlineListItemPtr>
EDInfoOutlineViewController::constructTopicsListWithCourse(const std::shared_ptr<EDEnhancedCourse> &course) {
  std::vector<EDOutlineListItemPtr> list;
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDTopic::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(
      QStringLiteral("course = %@ AND indentLevel = 0 AND topicID != %@"), course,
      EDPost::announcementTopicIDForCourseID(course->courseID())));
  request->setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(QStringLiteral("rank"), true)});
  NSErrorPtr error;
  const auto topics = m_moc->executeFetchRequestOf<EDTopic>(request, &error);
  if (error) QV::logRecursively(error);
  std::vector<NSUInteger> position{0};
  std::set<const EDTopic *> path;
  for (const auto &topic : topics) {
    addTopicSubtreeWithRoot(topic, position, path, list);
    ++position[0];
  }
  return list;
}

void EDInfoOutlineViewController::addTopicSubtreeWithRoot(const std::shared_ptr<EDTopic> &topic,
                                                          std::vector<NSUInteger> &position,
                                                          std::set<const EDTopic *> &path,
                                                          std::vector<EDOutlineListItemPtr> &list) {
  // A topic already on its own path (a loop in the stored parents) ends the branch.
  if (!path.insert(topic.get()).second) return;
  auto item = std::make_shared<EDOutlineListItem>();
  item->text = topic->name();
  item->outlinePosition = position;
  const auto root = topic->rootTopic();
  item->rootTopicID = root ? root->topicID() : topic->topicID();
  item->topicID = topic->topicID();
  list.push_back(item);
  auto children = topic->childrenTopics();
  if (!children.empty()) {
    std::stable_sort(children.begin(), children.end(),
                     [](const auto &a, const auto &b) { return a->rank() < b->rank(); });
    position.push_back(0);
    for (const auto &child : children) {
      addTopicSubtreeWithRoot(child, position, path, list);
      ++position.back();
    }
    position.pop_back();
  }
  path.erase(topic.get());
}

QString EDInfoOutlineViewController::prefixStringForOutlinePosition(const std::vector<NSUInteger> &position) const {
  return prefixStringForOutlinePosition(position, m_numberFormat);
}

QString EDInfoOutlineViewController::prefixStringForOutlinePosition(const std::vector<NSUInteger> &position,
                                                                    quint16 format) {
  switch (format) {
  case 0: {
    QString prefix;
    for (const NSUInteger index : position)
      prefix += QString::number(index + 1) + QLatin1Char('.');
    return prefix;
  }
  case 1: {
    if (position.empty()) return QString();
    const NSUInteger last = position.back();
    if (position.size() == 1) return ED::romanNumeralWithInteger(last + 1) + QLatin1Char('.');
    if (position.size() == 2) return ED::alphabeticNumeralWithIndex(last) + QLatin1Char('.');
    return QString::number(last + 1) + QLatin1Char('.');
  }
  case 2:
    return QStringLiteral("");
  default:
    return QString();
  }
}

CGFloat EDInfoOutlineViewController::indentationWidthForLevel(NSUInteger level, quint16) {
  return 30.0 * CGFloat(std::min<NSUInteger>(level, 2) + 1);
}

NSInteger EDInfoOutlineViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return NSInteger(m_topicsList.size());
}

UITableViewCellPtr EDInfoOutlineViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                      const NSIndexPath &indexPath) {
  auto cell = std::static_pointer_cast<EDInfoOutlineCell>(
      tableView->dequeueReusableCellWithIdentifierForIndexPath(kEDInfoOutlineCellIdentifier, indexPath));
  const auto &item = m_topicsList.at(size_t(indexPath.row()));
  // The title and number read the level, so it goes first.
  cell->setTopLevel(item->isTopLevel());
  cell->setTitleIndentationWidth(indentationWidthForLevel(item->indentLevel(), m_numberFormat));
  cell->setTitle(item->text);
  cell->setOutlineNumber(prefixStringForOutlinePosition(item->outlinePosition));
  return cell;
}

std::optional<CGFloat> EDInfoOutlineViewController::heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                           const NSIndexPath &indexPath) {
  const auto &item = m_topicsList.at(size_t(indexPath.row()));
  return EDInfoOutlineCell::heightWithTitle(item->text, tableView->bounds().size.width,
                                            indentationWidthForLevel(item->indentLevel(), m_numberFormat),
                                            item->isTopLevel());
}

NSInteger EDInfoOutlineViewController::indentationLevelForRowAtIndexPath(const UITableViewPtr &,
                                                                         const NSIndexPath &indexPath) {
  return NSInteger(m_topicsList.at(size_t(indexPath.row()))->indentLevel());
}

void EDInfoOutlineViewController::didSelectRowAtIndexPath(const UITableViewPtr &, const NSIndexPath &indexPath) {
  const auto &item = m_topicsList.at(size_t(indexPath.row()));
  if (const auto root = EDRootViewController::sharedInstance())
    root->openUINavigationURL(EDUINavigationURL::uiNavigationURLWithCourseIDTopicID(m_courseID, item->rootTopicID));
}
