#pragma once
// The choice of a video's subtitle track: a table of the tracks with a check mark on the chosen
// one. Done applies the choice to the tracks (only when it changed) and tells the delegate.

#include "MediaPlayer/MPAlternateTracks.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewController.h"

#include <memory>

class QVSubtitlesViewController;

class QVSubtitlesViewControllerDelegate {
public:
  virtual ~QVSubtitlesViewControllerDelegate() = default;
  // The chosen track, or nil when cancelled.
  virtual void subtitlesViewControllerDidSelectSubtitle(QVSubtitlesViewController *controller,
                                                        const MPAlternateTrackPtr &subtitle) = 0;
};

class QVSubtitlesViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
  // initWithSubtitles:: the current subtitle track is the one first chosen.
  explicit QVSubtitlesViewController(MPAlternateTracksPtr subtitles);

  const MPAlternateTracksPtr &subtitles() const { return m_subtitles; }
  std::shared_ptr<QVSubtitlesViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVSubtitlesViewControllerDelegate> &delegate) { m_delegate = delegate; }
  const UITableViewPtr &tableView() const { return m_tableView; }
  const MPAlternateTrackPtr &newSubtitleTrack() const { return m_newSubtitleTrack; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  NSInteger numberOfRowsInSection(const UITableViewPtr &tableView, NSInteger section) override;
  UITableViewCellPtr cellForRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  void didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) override;
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  void doneButtonTapped();
  void cancelButtonTapped();

private:
  MPAlternateTrackPtr trackAtIndexPath(const NSIndexPath &indexPath) const;
  void updateCheckMark(const UITableViewCellPtr &cell, const NSIndexPath &indexPath) const;

  MPAlternateTracksPtr m_subtitles;
  MPAlternateTrackPtr m_originalSubtitleTrack, m_newSubtitleTrack;
  std::weak_ptr<QVSubtitlesViewControllerDelegate> m_delegate;
  UITableViewPtr m_tableView;
};
