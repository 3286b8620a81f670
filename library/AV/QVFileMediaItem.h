#pragma once
// A media item of one file or stream whose time chapters are the medium's own chapter list.
// loadChapters reads them (and the duration, when none was given) and then posts
// QVMediaItemDidLoadChaptersNotification with the item as object, so a player already playing it
// picks them up. Main thread.

#include "AV/QVMediaItem.h"

class QVFileMediaItem : public QVMediaItem, public std::enable_shared_from_this<QVFileMediaItem> {
public:
  static std::shared_ptr<QVFileMediaItem> itemWithURL(const NSURL &url, double bookmarkTime = 0);

  NSURL assetURL() const override { return m_url; }
  double bookmarkTime() const override { return m_bookmarkTime; }
  double duration() const override { return m_duration; }
  void setDuration(double seconds) override { m_duration = seconds; }
  std::vector<QVMediaChapterPtr> chapters() const override { return m_chapters; }
  QString title() const override { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  QString author() const override { return m_author; }
  void setAuthor(const QString &author) { m_author = author; }
  UIImagePtr artwork() const override { return m_artwork; }
  void setArtwork(const UIImagePtr &artwork) { m_artwork = artwork; }

  // Once; a medium that cannot be read leaves the item without chapters and posts nothing.
  void loadChapters();
  bool chaptersLoaded() const { return m_loaded; }

  QVFileMediaItem(NSURL url, double bookmarkTime) : m_url(std::move(url)), m_bookmarkTime(bookmarkTime) {}

private:
  NSURL m_url;
  double m_bookmarkTime = 0;
  double m_duration = 0;
  std::vector<QVMediaChapterPtr> m_chapters;
  QString m_title, m_author;
  UIImagePtr m_artwork;
  std::shared_ptr<void> m_asset; // the asset while it loads
  bool m_loading = false;
  bool m_loaded = false;
};

using QVFileMediaItemPtr = std::shared_ptr<QVFileMediaItem>;
