#pragma once
// The form that starts a discussion in a course, about the course or about one post: the user's
// avatar and name, "Related Post: %@" for a post, a one-line topic (required) and optional details.
// "Send" creates it on the server; on success the new discussion is stored followed and the form
// closes, on failure an alert says so and both texts stay. The posts container and the post's
// screen open it (EDDiscussionComposeViewController::present).

#include "Model/EDCourseDataSource.h"
#include "Model/EDPostDataSource.h"
#include "Network/EDDiscussionCreateRequest.h"

#include "Foundation/NSNotificationCenter.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

class EDDiscussionComposeViewData {
public:
  EDCourseDataSourcePtr course;
  // Null for a discussion of the course.
  EDPostDataSourcePtr post;
};

class EDDiscussionComposeView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
  static std::shared_ptr<EDDiscussionComposeView> make(const CGRect &frame);
  explicit EDDiscussionComposeView(const CGRect &frame = CGRectZero);

  const UIImageViewPtr &authorImageView() const { return m_authorImageView; }
  const UILabelPtr &authorNameLabel() const { return m_authorNameLabel; }
  const UITextViewPtr &bodyTextView() const { return m_bodyTextView; }
  const UILabelPtr &relatedPostLabel() const { return m_relatedPostLabel; }
  const UITableViewPtr &tableView() const { return m_tableView; }
  const UIViewPtr &tableHeaderView() const { return m_tableHeaderView; }
  const UITextFieldPtr &titleTextField() const { return m_titleTextField; }
  const QString &authorDisplayName() const { return m_authorDisplayName; }
  void setAuthorDisplayName(const QString &name);
  const UIImagePtr &authorImage() const { return m_authorImage; }
  void setAuthorImage(const UIImagePtr &image);
  const QString &postTitle() const { return m_postTitle; }
  void setPostTitle(const QString &title);

  static const QVariantMap &authorStringAttributes();
  static const QVariantMap &relatedPostStringAttributes();

  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  std::optional<CGFloat> heightForRowAtIndexPath(const UITableViewPtr &tableView,
                                                 const NSIndexPath &indexPath) override;
  void layoutSubviews() override;

private:
  void build();

  UIImageViewPtr m_authorImageView;
  UILabelPtr m_authorNameLabel, m_relatedPostLabel;
  UITextViewPtr m_bodyTextView;
  UITableViewPtr m_tableView;
  UIViewPtr m_tableHeaderView;
  UITextFieldPtr m_titleTextField;
  UITableViewCellPtr m_titleCell, m_bodyCell;
  QString m_authorDisplayName;
  UIImagePtr m_authorImage;
  QString m_postTitle;
};

class EDDiscussionComposeViewController : public UIViewController,
                                          public EDDiscussionCreateRequestDelegate,
                                          public UITextFieldDelegate,
                                          public UITextViewDelegate {
public:
  explicit EDDiscussionComposeViewController(const EDDiscussionComposeViewData &data);
  ~EDDiscussionComposeViewController() override;

  // What an opener does: the placeholder avatar, then the user's own when it comes, the user's
  // name, wrapped in a navigation controller, as a form sheet, animated. Answers the form.
  static std::shared_ptr<EDDiscussionComposeViewController> present(const UIViewControllerPtr &presenter,
                                                                    const EDDiscussionComposeViewData &data);

  const QString &authorDisplayName() const { return m_authorDisplayName; }
  void setAuthorDisplayName(const QString &name);
  const UIImagePtr &authorImage() const { return m_authorImage; }
  void setAuthorImage(const UIImagePtr &image);
  const EDCourseDataSourcePtr &course() const { return m_course; }
  const EDPostDataSourcePtr &post() const { return m_post; }
  const std::shared_ptr<EDDiscussionComposeView> &composeView() const { return m_composeView; }
  const std::shared_ptr<EDDiscussionCreateRequest> &discussionCreateRequest() const {
    return m_discussionCreateRequest;
  }
  const UIBarButtonItemPtr &postBarItem() const { return m_postBarItem; }
  const UIBarButtonItemPtr &cancelBarItem() const { return m_cancelBarItem; }

  void didTapCancel();
  void didTapPost();
  void updatePostEnabled();
  void updateCancelEnabled();
  void showBodyPlaceholderIfNeeded();
  void textFieldDidChange(const NSNotification &notification);
  void updateViewForKeyboardScreenRect(const CGRect &keyboard);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  void discussionCreateRequestDidFinish(const std::shared_ptr<EDDiscussionCreateRequest> &request,
                                        const EDDiscussionResponsePtr &result, const NSErrorPtr &error) override;

private:
  std::shared_ptr<EDDiscussionComposeViewController> selfPtr();
  void observeKeyboard(bool observe);

  QString m_authorDisplayName;
  UIImagePtr m_authorImage;
  EDCourseDataSourcePtr m_course;
  EDPostDataSourcePtr m_post;
  std::shared_ptr<EDDiscussionComposeView> m_composeView;
  std::shared_ptr<EDDiscussionCreateRequest> m_discussionCreateRequest;
  UIBarButtonItemPtr m_postBarItem, m_cancelBarItem;
  bool m_observingTitle = false;
  bool m_observingKeyboard = false;
};

using EDDiscussionComposeViewControllerPtr = std::shared_ptr<EDDiscussionComposeViewController>;
