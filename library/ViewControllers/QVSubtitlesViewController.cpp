#include "ViewControllers/QVSubtitlesViewController.h"

#include "Foundation/NSLocalizedString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableViewCell.h"
#include "ViewControllers/QVBackdropContentViewController.h"

namespace {
const QString kQVSubtitlesDone = QStringLiteral("_doneButtonTapped:");
const QString kQVSubtitlesCancel = QStringLiteral("_cancelButtonTapped:");
const QString kQVSubtitlesCell = QStringLiteral("QVSubtitlesViewController");
} // namespace

QVSubtitlesViewController::QVSubtitlesViewController(MPAlternateTracksPtr subtitles) : m_subtitles(std::move(subtitles)) {
  if (m_subtitles) m_originalSubtitleTrack = m_subtitles->currentTrackForType(MPAlternateTrackTypeSubtitle);
  m_newSubtitleTrack = m_originalSubtitleTrack;
}

void QVSubtitlesViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  navigationItem()->setTitle(NSLocalizedString(QStringLiteral("SUBTITLES")));
  const auto self = std::dynamic_pointer_cast<UIActionTarget>(shared_from_this());
  navigationItem()->setRightBarButtonItem(
      std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, self, kQVSubtitlesDone));
  m_tableView = std::make_shared<UITableView>(view()->bounds(), UITableViewStyleGrouped);
  m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  const auto me = std::dynamic_pointer_cast<QVSubtitlesViewController>(shared_from_this());
  m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
  m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
  view()->addSubview(m_tableView);
}

void QVSubtitlesViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  for (UIViewControllerPtr ancestor = parentViewController(); ancestor; ancestor = ancestor->parentViewController()) {
    if (!std::dynamic_pointer_cast<QVBackdropContentViewController>(ancestor)) continue;
    // The blur shows through.
    for (const UIViewPtr &v : std::initializer_list<UIViewPtr>{view(), m_tableView}) {
      v->setBackgroundColor(nullptr);
      v->setOpaque(false);
    }
    break;
  }
}

NSInteger QVSubtitlesViewController::numberOfRowsInSection(const UITableViewPtr &, NSInteger) {
  return m_subtitles ? NSInteger(m_subtitles->tracksForType(MPAlternateTrackTypeSubtitle).size()) : 0;
}

MPAlternateTrackPtr QVSubtitlesViewController::trackAtIndexPath(const NSIndexPath &indexPath) const {
  if (!m_subtitles) return nullptr;
  const auto tracks = m_subtitles->tracksForType(MPAlternateTrackTypeSubtitle);
  return indexPath.row() >= 0 && size_t(indexPath.row()) < tracks.size() ? tracks[size_t(indexPath.row())] : nullptr;
}

void QVSubtitlesViewController::updateCheckMark(const UITableViewCellPtr &cell, const NSIndexPath &indexPath) const {
  const MPAlternateTrackPtr track = trackAtIndexPath(indexPath);
  cell->setAccessoryType(track && MPAlternateTracksEqual(track, m_newSubtitleTrack) ? UITableViewCellAccessoryCheckmark
                                                                                    : UITableViewCellAccessoryNone);
}

UITableViewCellPtr QVSubtitlesViewController::cellForRowAtIndexPath(const UITableViewPtr &tableView,
                                                                    const NSIndexPath &indexPath) {
  UITableViewCellPtr cell = tableView->dequeueReusableCellWithIdentifier(kQVSubtitlesCell);
  if (!cell) {
    cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kQVSubtitlesCell);
    cell->textLabel()->setBackgroundColor(UIColor::colorWithWhite(1.0, 0.6));
  }
  const MPAlternateTrackPtr track = trackAtIndexPath(indexPath);
  cell->textLabel()->setText(track ? track->displayName() : QString());
  updateCheckMark(cell, indexPath);
  return cell;
}

void QVSubtitlesViewController::didSelectRowAtIndexPath(const UITableViewPtr &tableView, const NSIndexPath &indexPath) {
  m_newSubtitleTrack = trackAtIndexPath(indexPath);
  for (const UITableViewCellPtr &cell : tableView->visibleCells())
    if (const auto path = tableView->indexPathForCell(cell)) updateCheckMark(cell, *path);
  tableView->deselectRowAtIndexPathAnimated(indexPath, true);
}

void QVSubtitlesViewController::doneButtonTapped() {
  if (m_subtitles) {
    m_subtitles->beginTrackChanges();
    // A missing original never counts as unchanged.
    if (!m_originalSubtitleTrack || !MPAlternateTracksEqual(m_originalSubtitleTrack, m_newSubtitleTrack))
      m_subtitles->setTrack(m_newSubtitleTrack, MPAlternateTrackTypeSubtitle);
    m_subtitles->commitTrackChanges();
  }
  if (const auto d = delegate()) d->subtitlesViewControllerDidSelectSubtitle(this, m_newSubtitleTrack);
}

void QVSubtitlesViewController::cancelButtonTapped() {
  if (const auto d = delegate()) d->subtitlesViewControllerDidSelectSubtitle(this, nullptr);
}

bool QVSubtitlesViewController::performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                                                const std::shared_ptr<UIEvent> &event) {
  if (action == kQVSubtitlesDone) {
    doneButtonTapped();
    return true;
  }
  if (action == kQVSubtitlesCancel) {
    cancelButtonTapped();
    return true;
  }
  return UIViewController::performActionWithSenderForEvent(action, sender, event);
}
