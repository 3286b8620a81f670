#pragma once
// One discussion as a thread: the discussion in the header, its replies below (the embedded
// replies list), and the reply bar at the foot, kept above the keyboard. On a tablet the bar grows
// by one line; on a phone the header is condensed and a tap opens it in full. The posts container
// makes one and reuses it for every discussion it opens; each discussion keeps its own unsent
// text.

#include "Controllers/Discussions/EDDiscussionDrilldownView.h"
#include "Controllers/Discussions/EDRepliesListViewController.h"
#include "Model/EDDiscussion.h"
#include "Network/EDReplyCreateRequest.h"

#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIViewController.h"

#include <map>

class EDDiscussionDrilldownViewController : public UIViewController,
                                            public EDReplyCreateRequestDelegate,
                                            public UITextViewDelegate,
                                            public EDRepliesListViewControllerDelegate {
public:
  static std::shared_ptr<EDDiscussionDrilldownViewController> make();
  EDDiscussionDrilldownViewController();
  ~EDDiscussionDrilldownViewController() override;

  // The line a tablet's bar grows by, once.
  static constexpr CGFloat kReplyBarLineStep = 16;

  const EDDiscussionPtr &discussion() const { return m_discussion; }
  // The same discussion again does nothing.
  void setDiscussion(const EDDiscussionPtr &discussion);
  const EDDiscussionDrilldownViewPtr &discussionDrilldownView() const { return m_discussionDrilldownView; }
  const EDRepliesListViewControllerPtr &repliesListViewController() const { return m_repliesListViewController; }
  const std::shared_ptr<EDReplyCreateRequest> &replyCreateRequest() const { return m_replyCreateRequest; }
  bool keyboardVisible() const { return m_keyboardVisible; }
  const std::shared_ptr<UITapGestureRecognizer> &detailViewTapRecognizer() const { return m_detailViewTapRecognizer; }
  bool replyTextViewPlaceholderHidden() const { return m_replyTextViewPlaceholderHidden; }
  bool viewIsAppearing() const { return m_viewIsAppearing; }
  // The discussion's typed, unsent text (empty for none).
  QString draftForDiscussionID(const QString &discussionID) const;

  void reloadData();
  void updateReplySubmitButton();
  void updateReplyTextViewEditable();
  void showBodyPlaceholderIfNeeded();
  void submitReplyTapped();
  void detailViewTapped();
  void keyboardWillShow(const NSNotification &notification);
  void keyboardWillHide(const NSNotification &notification);
  void replyTextViewTextDidChange(const NSNotification &notification);
  // The tablet's bar: 48 points, or 64 once the text needs more than one line.
  void updateReplyBarHeight(bool animated);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  bool textViewShouldBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidBeginEditing(const UITextViewPtr &textView) override;
  void textViewDidChange(const UITextViewPtr &textView) override;
  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  void replyCreateRequestDidFinish(const std::shared_ptr<EDReplyCreateRequest> &request,
                                   const EDReplyResponsePtr &result, const NSErrorPtr &error) override;
  void replyCountUpdated(NSUInteger count) override;

private:
  std::shared_ptr<EDDiscussionDrilldownViewController> selfPtr();
  void fillHeader(const EDDiscussionDetailedViewPtr &header) const;
  void setReplyCreateRequest(const std::shared_ptr<EDReplyCreateRequest> &request);
  // The text that counts as typed: none while the placeholder shows.
  QString typedText() const;
  void keepDraft();
  void restoreDraft();
  void observeKeyboard(bool observe);
  static bool isLandscape(UIInterfaceOrientation orientation);

  EDDiscussionPtr m_discussion;
  EDDiscussionDrilldownViewPtr m_discussionDrilldownView;
  EDRepliesListViewControllerPtr m_repliesListViewController;
  std::shared_ptr<EDReplyCreateRequest> m_replyCreateRequest;
  bool m_keyboardVisible = false;
  std::shared_ptr<UITapGestureRecognizer> m_detailViewTapRecognizer;
  bool m_replyTextViewPlaceholderHidden = false;
  bool m_viewIsAppearing = false;
  bool m_observingKeyboard = false;
  std::map<QString, QString> m_drafts;
};

using EDDiscussionDrilldownViewControllerPtr = std::shared_ptr<EDDiscussionDrilldownViewController>;
