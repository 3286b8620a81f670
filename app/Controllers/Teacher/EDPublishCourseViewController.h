#pragma once
// The request to add a course to the public catalogue: a small page explains what follows (the
// institution's manager decides, the roster is deleted, there is no way back) and Submit sends
// the request. The course actions load the page first and present the sheet once it has loaded
// (or failed to). A refused request shows its reason above the page and leaves only Cancel.

#include "Shell/Controllers/EDBlockBasedModalViewController.h"
#include "Shell/Views/EDProgressView.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWebView.h"

#include <functional>
#include <memory>

class LMRLiteCourse;

class EDPublishCourseViewController : public EDBlockBasedModalViewController, public UIWebViewDelegate {
public:
  // initWithLiteCourse: (the web view made with it, once shared).
  static std::shared_ptr<EDPublishCourseViewController> make(const std::shared_ptr<LMRLiteCourse> &course);
  explicit EDPublishCourseViewController(std::shared_ptr<LMRLiteCourse> course) : m_course(std::move(course)) {}

  const std::shared_ptr<LMRLiteCourse> &course() const { return m_course; }
  const UIWebViewPtr &webView() const { return m_webView; }
  const UILabelPtr &sendErrorLabel();
  const EDProgressViewPtr &requestingView() const { return m_requestingView; }
  const UIBarButtonItemPtr &submitItem() const { return m_submitItem; }
  const UIBarButtonItemPtr &cancelItem() const { return m_cancelItem; }

  // Loads the page; `completion` runs once, when it has finished or failed loading.
  void preloadWebViewWithCompletion(std::function<void()> completion);
  // The page, its looked-up texts HTML-escaped.
  static QString htmlText();

  void viewDidLoad() override;
  void cancelTapped();
  void submitTapped();
  void presentError(const QString &text);
  void startRequestingAnimation();
  void stopRequestingAnimation();

  void webViewDidFinishLoad(const UIWebViewPtr &webView) override;
  void didFailLoadWithError(const UIWebViewPtr &webView, const NSErrorPtr &error) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  void pageLoaded();

  std::shared_ptr<LMRLiteCourse> m_course;
  UIWebViewPtr m_webView;
  std::function<void()> m_initCompletionHandler;
  UILabelPtr m_sendErrorLabel;
  EDProgressViewPtr m_requestingView;
  UIBarButtonItemPtr m_submitItem, m_cancelItem;
};
