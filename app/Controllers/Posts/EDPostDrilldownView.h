#pragma once
// One whole post as a scrolling page: title, publication date, the viewed toggle (students), the
// HTML message in a web page as tall as its content, and the post's assignments as expanded
// widgets. Only the message page itself loads; a tapped link goes to the application's open-URL
// policy and the page stays. The latest search's hits are highlighted until the search clears.

#include "Controllers/Courses/EDMarkAsViewedButton.h"
#include "Controllers/Posts/EDAssignmentWidget.h"

#include "Model/EDPostDataSource.h"
#include "Shell/Views/EDHighlightLabel.h"
#include "Shell/Views/EDHighlightWebView.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWebView.h"

#include <QVariantMap>

#include <memory>
#include <vector>

class EDPostDrilldownView;
class EDTableCellData;
using EDPostDrilldownViewPtr = std::shared_ptr<EDPostDrilldownView>;

class EDPostDrilldownViewDelegate {
public:
  virtual ~EDPostDrilldownViewDelegate() = default;
  virtual void postDrilldownViewMarkAsWatched(EDPostDrilldownView *view) { (void)view; }
  virtual void postDrilldownViewMarkAsUnWatched(EDPostDrilldownView *view) { (void)view; }
  virtual void postDrilldownViewWidgetCheckboxWasTapped(EDPostDrilldownView *view, EDAssignmentWidget *widget) {
    (void)view, (void)widget;
  }
};

class EDPostDrilldownView : public UIScrollView, public UIWebViewDelegate, public EDAssignmentWidgetDelegate {
public:
  // The longest message shown; a longer one is cut before a whole character, tag or entity.
  static constexpr int kMaximumMessageLength = 10000;

  // initWithFrame:teacherMode:. Views take subviews once shared: make them through the factory.
  static EDPostDrilldownViewPtr viewWithFrame(const CGRect &frame = CGRectZero, bool teacherMode = false);
  EDPostDrilldownView(const CGRect &frame, bool teacherMode);
  ~EDPostDrilldownView() override;

  bool isInIndexCard() const { return m_isInIndexCard; }
  void setIsInIndexCard(bool inCard) { m_isInIndexCard = inCard; }
  bool contentHidden() const { return m_contentHidden; }
  void setContentHidden(bool hidden);
  bool teacherMode() const { return m_teacherMode; }
  std::shared_ptr<EDPostDrilldownViewDelegate> markdelegate() const { return m_markdelegate.lock(); }
  void setMarkdelegate(const std::weak_ptr<EDPostDrilldownViewDelegate> &delegate) { m_markdelegate = delegate; }
  const EDPostDataSourcePtr &post() const { return m_post; }
  CGFloat leftMargin() const { return m_leftMargin; }
  void setLeftMargin(CGFloat margin) { m_leftMargin = margin; }
  CGFloat rightMargin() const { return m_rightMargin; }
  void setRightMargin(CGFloat margin) { m_rightMargin = margin; }
  const std::vector<EDAssignmentWidgetPtr> &assignmentWidgets() const { return m_assignmentWidgets; }
  const QString &postRawMessage() const { return m_postRawMessage; }

  // Made on first use; the toggle only in student mode (null in teacher mode).
  const EDHighlightWebViewPtr &messageView();
  const EDHighlightLabelPtr &titleLabel();
  const UILabelPtr &dateLabel();
  EDMarkAsViewedButtonPtr markAsViewedButton();

  // Any cell data that carries a post.
  void setData(const std::shared_ptr<EDTableCellData> &data);
  void loadPostMessage(const QString &message);
  static QString postDrilldownDateFromDate(const NSDate &date);
  // The message cut to at most `limit` UTF-16 units, never inside a surrogate pair, a tag or an
  // entity.
  static QString truncatedMessage(const QString &message, int limit = kMaximumMessageLength);
  // The styles the message page is wrapped with.
  QVariantMap messagePageProperties() const;
  CGRect initialMessageFrame() const;
  void resizeMessageViewHeight();
  void layoutSubviews() override;

  void markAsViewedAction();
  void indicateAssignmentForWidget(EDAssignmentWidget *widget, bool expanded);
  void expandHighlightedWidgets();
  void searchNavigationContextDidClear(const NSNotification &notification);

  // EDAssignmentWidgetDelegate.
  void widgetWasTapped(EDAssignmentWidget *widget) override;
  void widgetCheckboxWasTapped(EDAssignmentWidget *widget) override;
  // UIWebViewDelegate.
  bool shouldStartLoadWithRequest(const UIWebViewPtr &webView, const NSURLRequest &request,
                                  UIWebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(const UIWebViewPtr &webView) override;

private:
  std::shared_ptr<EDPostDrilldownView> selfPtr();
  QString searchHighlight() const;

  bool m_isInIndexCard = false;
  bool m_contentHidden = false;
  bool m_teacherMode = false;
  bool m_observing = false;
  // The message's own document is on its way: the one load the page lets through.
  bool m_documentLoadPending = false;
  std::weak_ptr<EDPostDrilldownViewDelegate> m_markdelegate;
  EDPostDataSourcePtr m_post;
  CGFloat m_leftMargin = 0;
  CGFloat m_rightMargin = 0;
  std::vector<EDAssignmentWidgetPtr> m_assignmentWidgets;
  QString m_postRawMessage;
  EDHighlightWebViewPtr m_messageView;
  EDHighlightLabelPtr m_titleLabel;
  UILabelPtr m_dateLabel;
  EDMarkAsViewedButtonPtr m_markAsViewedButton;
};
