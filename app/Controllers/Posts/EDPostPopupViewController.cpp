#include "EDPostPopupViewController.h"

#include "Shell/Theme/EDThemeNotebook.h"

#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIColor.h"

EDPostPopupViewControllerPtr EDPostPopupViewController::make(bool teacherMode) {
  return std::make_shared<EDPostPopupViewController>(teacherMode);
}

EDPostPopupViewController::EDPostPopupViewController(bool teacherMode)
    : EDViewController(QString(), nullptr), m_teacherMode(teacherMode) {
  setTheme(EDThemeNotebook::sharedTheme());
}

EDPostPopupViewController::~EDPostPopupViewController() {
  if (m_drilldownController) {
    m_drilldownController->willMoveToParentViewController(nullptr);
    m_drilldownController->removeFromParentViewController();
  }
}

const EDPostPopupHeaderViewPtr &EDPostPopupViewController::headerView() {
  if (!m_headerView) {
    m_headerView = std::make_shared<EDPostPopupHeaderView>();
    m_headerView->setBackgroundColor(UIColor::colorWithWhite(247 / 255.0, 0.96));
    m_headerView->setTranslatesAutoresizingMaskIntoConstraints(false);
    m_headerView->setDelegate(std::static_pointer_cast<EDPostPopupViewController>(shared_from_this()));
  }
  return m_headerView;
}

const EDCoursePostDrilldownViewControllerPtr &EDPostPopupViewController::drilldownController() {
  if (!m_drilldownController) {
    m_drilldownController = EDCoursePostDrilldownViewController::make(m_teacherMode);
    m_drilldownController->setHideDiscussions(true);
    m_drilldownController->view()->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return m_drilldownController;
}

void EDPostPopupViewController::setPost(const std::shared_ptr<EDPost> &post) {
  if (post == m_post) return;
  m_post = post;
  drilldownController()->setPost(post);
  headerView()->setPost(post);
}

void EDPostPopupViewController::viewDidLoad() {
  EDViewController::viewDidLoad();
  constrainSubviews();
}

void EDPostPopupViewController::constrainSubviews() {
  const auto &drilldown = drilldownController();
  addChildViewController(drilldown);
  const UIViewPtr &root = view();
  root->addSubview(drilldown->view());
  root->addSubview(headerView());
  drilldown->didMoveToParentViewController(std::static_pointer_cast<UIViewController>(shared_from_this()));
  const NSLayoutViews views{{QStringLiteral("headerView"), headerView()},
                            {QStringLiteral("drilldownController"), drilldown->view()}};
  const QVariantMap metrics{{QStringLiteral("kIndexCardHeaderHeight"), kIndexCardHeaderHeight}};
  root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
      QStringLiteral("V:|[headerView(==kIndexCardHeaderHeight)][drilldownController]|"),
      NSLayoutFormatAlignAllLeading | NSLayoutFormatAlignAllTrailing, metrics, views));
  root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(QStringLiteral("H:|[drilldownController]|"), 0,
                                                                       metrics, views));
}

void EDPostPopupViewController::postPopupHeaderViewTappedTitleForPost(EDPostPopupHeaderView *,
                                                                      const std::shared_ptr<EDPost> &) {
  if (const auto target = delegate()) target->popupViewControllerTappedPost(this, m_post);
}
