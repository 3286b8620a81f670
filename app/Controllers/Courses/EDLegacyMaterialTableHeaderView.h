#pragma once
// The header of a collection's materials list: cover, title, institution or author and the
// description. On the tablet the description is collapsed with a "More" marker and grows the
// header when expanded; on the phone the header is compact with a chevron and opens the drill-down
// screen (the same header with the whole description, then the course settings panel).

#include "Controllers/Courses/EDMaterialsSettingsView.h"

#include "Shell/Views/EDMoreView.h"
#include "Shell/Views/QVExpandingCoreTextView.h"

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class EDBaseCourse;
class EDLegacyMaterialTableHeaderView;
using EDLegacyMaterialTableHeaderViewPtr = std::shared_ptr<EDLegacyMaterialTableHeaderView>;

class EDLegacyMaterialTableHeaderViewDelegate {
public:
  virtual ~EDLegacyMaterialTableHeaderViewDelegate() = default;
  virtual void headerMoreWasTapped(EDLegacyMaterialTableHeaderView *header) = 0;
  virtual void headerWasTapped(EDLegacyMaterialTableHeaderView *header) = 0;
};

class EDLegacyMaterialTableHeaderView : public UIView,
                                        public QVExpandingCoreTextViewDelegate,
                                        public UIGestureRecognizerDelegate {
public:
  // initWithFrame:. isDrilldown must be given before the subviews are first built.
  static EDLegacyMaterialTableHeaderViewPtr viewWithFrame(const CGRect &frame, bool isDrilldown = false);
  explicit EDLegacyMaterialTableHeaderView(const CGRect &frame) : UIView(frame) {}
  ~EDLegacyMaterialTableHeaderView() override;

  std::shared_ptr<EDLegacyMaterialTableHeaderViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<EDLegacyMaterialTableHeaderViewDelegate> &delegate) { m_delegate = delegate; }
  const std::shared_ptr<EDBaseCourse> &course() const { return m_course; }
  // Nothing for the course already shown.
  void setCourse(const std::shared_ptr<EDBaseCourse> &course);
  bool isDrilldown() const { return m_isDrilldown; }
  void setIsDrilldown(bool value) { m_isDrilldown = value; }
  CGSize contentSize() const { return m_contentSize; }
  const std::shared_ptr<UIGestureRecognizer> &recognizer() const { return m_recognizer; }

  const UIImageViewPtr &imageView();
  const UILabelPtr &titleLabel();
  const UILabelPtr &authorLabel();
  const UILabelPtr &summaryLabel();
  const EDMoreViewPtr &moreButton();
  const QVExpandingCoreTextViewPtr &summaryView();
  const UIImageViewPtr &iconChevron();
  const UIViewPtr &lineView();

  void tapped();
  bool shouldReceiveTouch(const UIGestureRecognizerPtr &recognizer, const UITouchPtr &touch) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void buttonViewWasTappedAndWantsToBe(const QVExpandingCoreTextViewPtr &view, CGFloat height) override;
  void layoutSubviews() override;
  CGRect _titleLabelFrame();

private:
  std::shared_ptr<EDLegacyMaterialTableHeaderView> selfPtr();

  std::weak_ptr<EDLegacyMaterialTableHeaderViewDelegate> m_delegate;
  std::shared_ptr<EDBaseCourse> m_course;
  bool m_isDrilldown = false;
  CGSize m_contentSize = CGSizeZero;
  std::shared_ptr<UIGestureRecognizer> m_recognizer;
  UIImageViewPtr m_imageView, m_iconChevron;
  UILabelPtr m_titleLabel, m_authorLabel, m_summaryLabel;
  EDMoreViewPtr m_moreButton;
  QVExpandingCoreTextViewPtr m_summaryView;
  UIViewPtr m_lineView;
  unsigned m_coverRequest = 0;
};

// The header in drill-down mode over the settings panel, in a scroll view.
class EDMaterialHeaderDrilldownView : public UIView,
                                      public UIScrollViewDelegate,
                                      public EDLegacyMaterialTableHeaderViewDelegate {
public:
  static std::shared_ptr<EDMaterialHeaderDrilldownView> viewWithFrame(const CGRect &frame);
  explicit EDMaterialHeaderDrilldownView(const CGRect &frame) : UIView(frame) {}

  const std::shared_ptr<EDBaseCourse> &course() const { return m_course; }
  void setCourse(const std::shared_ptr<EDBaseCourse> &course);
  const UIScrollViewPtr &baseView();
  const EDLegacyMaterialTableHeaderViewPtr &headerView();
  // Nil while the panel is not part of the build.
  const EDMaterialsSettingsViewPtr &settingsView();
  const UIViewPtr &bottomBackgroundView() const { return m_bottomBackgroundView; }

  void headerMoreWasTapped(EDLegacyMaterialTableHeaderView *header) override;
  void headerWasTapped(EDLegacyMaterialTableHeaderView *header) override { (void)header; }
  void layoutSubviews() override;

private:
  std::shared_ptr<EDBaseCourse> m_course;
  UIScrollViewPtr m_baseView;
  EDLegacyMaterialTableHeaderViewPtr m_headerView;
  EDMaterialsSettingsViewPtr m_settingsView;
  bool m_settingsAsked = false;
  UIViewPtr m_bottomBackgroundView;
};

class EDMaterialTableHeaderDetailViewController : public UIViewController {
public:
  const std::shared_ptr<EDMaterialHeaderDrilldownView> &detailView();
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void layoutToolbarForOrientation(UIInterfaceOrientation orientation);

private:
  std::shared_ptr<EDMaterialHeaderDrilldownView> m_detailView;
};
