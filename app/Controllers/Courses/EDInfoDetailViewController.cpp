#include "Controllers/Courses/EDInfoDetailViewController.h"

#include "Controllers/Courses/EDInfoCustomViewController.h"
#include "Controllers/Courses/EDInfoInstructorViewController.h"
#include "Controllers/Courses/EDInfoOutlineViewController.h"
#include "Controllers/Courses/EDInfoOverviewViewController.h"
#include "Controllers/Courses/EDWebViewController.h"
#include "Controllers/Courses/NSMutableAttributedString+LMRAdditions.h"

#include "Categories/NSData+QVAdditions.h"
#include "CoreData/NSFetchRequest.h"
#include "Device/QVDevice.h"
#include "Library/EDCourseLibrary.h"
#include "Model/EDWebPage.h"
#include "Shell/Categories/NSParagraphStyle+EDAdditions.h"
#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UINavigationItem.h"

#include <algorithm>

namespace {

UIViewControllerPtr EDInfoDetailViewController_nativeController(const QString &pageType) {
  if (pageType == QLatin1String("desc")) return std::make_shared<EDInfoOverviewViewController>();
  if (pageType == QLatin1String("instructor")) return std::make_shared<EDInfoInstructorViewController>();
  if (pageType == QLatin1String("outline")) return std::make_shared<EDInfoOutlineViewController>();
  if (pageType == QLatin1String("custom")) return std::make_shared<EDInfoCustomViewController>();
  return nullptr;
}

// Shown for a listed identifier that has no page controller: an empty white page.
UIViewControllerPtr EDInfoDetailViewController_placeholder() {
  auto placeholder = std::make_shared<UIViewController>();
  placeholder->view()->setBackgroundColor(UIColor::whiteColor());
  return placeholder;
}

QVariantMap EDInfoDetailViewController_textAttributes(const UIFontPtr &font, CGFloat lineHeight) {
  auto style = ED::mutableParagraphStyleWithExactLineHeight(lineHeight);
  style->setLineBreakMode(NSLineBreakByTruncatingTail);
  return {{NSFontAttributeName, QVariant::fromValue(font)},
          {NSParagraphStyleAttributeName, QVariant::fromValue(NSParagraphStylePtr(style))}};
}

} // namespace

EDInfoDetailViewController::EDInfoDetailViewController() { setEdgesForExtendedLayout(UIRectEdgeNone); }

void EDInfoDetailViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  updateChildViewControllers();
}

void EDInfoDetailViewController::setInfoPageIDs(const QStringList &pageIDs) {
  if (m_hasPageList && pageIDs == m_infoPageIDs) return;
  const std::vector<QVariantMap> properties = propertiesForPageIDs(pageIDs);
  std::vector<UIViewControllerPtr> controllers;
  controllers.reserve(size_t(pageIDs.size()));
  for (const QString &pageID : pageIDs) {
    UIViewControllerPtr controller;
    if (const qsizetype k = m_hasPageList ? m_infoPageIDs.indexOf(pageID) : -1; k >= 0 && size_t(k) < m_ordered.size())
      controller = m_ordered[size_t(k)];
    if (!controller) {
      const auto row = std::find_if(properties.begin(), properties.end(), [&](const QVariantMap &p) {
        return p.value(QStringLiteral("pageID")).toString() == pageID;
      });
      if (row != properties.end())
        controller = newInfoPageViewControllerWithPageID(pageID, row->value(QStringLiteral("pageType")).toString());
    }
    controllers.push_back(controller ? controller : EDInfoDetailViewController_placeholder());
  }
  m_ordered = std::move(controllers);
  m_infoPageIDs = pageIDs;
  m_hasPageList = true;
  if (!selectedInfoPageViewController() && !pageIDs.isEmpty()) m_selectedInfoPageID = pageIDs.first();
  updateChildViewControllers();
}

void EDInfoDetailViewController::setSelectedInfoPageID(const QString &pageID) {
  if (pageID == m_selectedInfoPageID) return;
  m_selectedInfoPageID = pageID;
  updateChildViewControllers();
}

UIViewControllerPtr EDInfoDetailViewController::selectedInfoPageViewController() const {
  if (m_selectedInfoPageID.isNull()) return nullptr;
  const qsizetype position = m_infoPageIDs.indexOf(m_selectedInfoPageID);
  if (position < 0 || size_t(position) >= m_ordered.size()) return nullptr;
  return m_ordered[size_t(position)];
}

void EDInfoDetailViewController::updateChildViewControllers() {
  const UIViewControllerPtr selected = selectedInfoPageViewController();
  const auto children = childViewControllers();
  for (const auto &child : children) {
    if (child == selected || !child->parentViewController()) continue;
    child->willMoveToParentViewController(nullptr);
    if (child->isViewLoaded()) child->view()->removeFromSuperview();
    child->removeFromParentViewController();
  }
  if (!selected) return;
  addChildViewController(selected);
  if (isViewLoaded()) {
    const UIViewPtr &page = selected->view();
    page->setFrame(view()->bounds());
    view()->addSubview(page);
    navigationItem()->setTitle(selected->navigationItem()->title());
  }
  selected->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
}

UIViewControllerPtr EDInfoDetailViewController::newInfoPageViewControllerWithPageID(const QString &pageID,
                                                                                    const QString &pageType) const {
  const NSManagedObjectContextPtr moc = EDCourseLibrary::sharedInstance()->libraryMoc();
  const UIViewControllerPtr controller = m_useNativeInfoPageUI ? EDInfoDetailViewController_nativeController(pageType)
                                                               : std::make_shared<EDWebViewController>();
  auto *page = dynamic_cast<EDInfoPageViewControllerProtocol *>(controller.get());
  if (!page) return nullptr;
  page->setMoc(moc);
  page->setInfoPageID(pageID);
  return controller;
}

std::vector<QVariantMap> EDInfoDetailViewController::propertiesForPageIDs(const QStringList &pageIDs) const {
  auto request = NSFetchRequest::fetchRequestWithEntityName(EDWebPage::entityName);
  request->setPredicate(NSPredicate::predicateWithFormat(QStringLiteral("pageID IN %@"), QVariant(pageIDs)));
  request->setResultType(NSDictionaryResultType);
  request->setPropertiesToFetch(QStringList{QStringLiteral("pageID"), QStringLiteral("pageType")});
  NSErrorPtr error;
  std::vector<QVariantMap> rows =
      EDCourseLibrary::sharedInstance()->libraryMoc()->executeFetchRequestForDictionaries(request, &error);
  if (error) QV::logRecursively(error);
  std::stable_sort(rows.begin(), rows.end(), [&](const QVariantMap &a, const QVariantMap &b) {
    return pageIDs.indexOf(a.value(QStringLiteral("pageID")).toString()) <
           pageIDs.indexOf(b.value(QStringLiteral("pageID")).toString());
  });
  return rows;
}

const QVariantMap &EDInfoDetailViewController::defaultInfoPageBodyAttributes() {
  static const QVariantMap attributes{
      {NSFontAttributeName, QVariant::fromValue(UIFont::systemFontOfSize(16))},
      {NSBackgroundColorAttributeName, QVariant::fromValue(UIColor::yellowColor())},
      {NSStrikethroughStyleAttributeName, NSInteger(NSUnderlineStyleSingle)},
      {NSUnderlineStyleAttributeName, NSInteger(NSUnderlineStyleSingle)},
      {NSObliquenessAttributeName, 0.25},
      {LMR::kEDBoldStyle, 16.0},
  };
  return attributes;
}

// A device never changes its class, so one table per class is the same as one per process; the
// class decides which is answered (a test process shows several devices).
const QVariantMap &EDInfoDetailViewController::defaultInfoPageTitleAttributes() {
  static const QVariantMap pad = EDInfoDetailViewController_textAttributes(UIFont::boldSystemFontOfSize(26), 32);
  static const QVariantMap large = EDInfoDetailViewController_textAttributes(UIFont::boldSystemFontOfSize(21), 26);
  static const QVariantMap phone = EDInfoDetailViewController_textAttributes(UIFont::boldSystemFontOfSize(18), 22);
  return QVDeviceIsPadIdiom() ? pad : QVDeviceModelIsPhone7_1() ? large : phone;
}

const QVariantMap &EDInfoDetailViewController::defaultInfoPageSubtitleAttributes() {
  static const QVariantMap pad = EDInfoDetailViewController_textAttributes(UIFont::systemFontOfSize(20), 26);
  static const QVariantMap large = EDInfoDetailViewController_textAttributes(UIFont::systemFontOfSize(15), 22);
  static const QVariantMap phone = EDInfoDetailViewController_textAttributes(UIFont::systemFontOfSize(14), 18);
  return QVDeviceIsPadIdiom() ? pad : QVDeviceModelIsPhone7_1() ? large : phone;
}
