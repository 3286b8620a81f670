#include "Networking/QVPodcastFeedItem.h"

QString QVPodcastFeedItem::description() const {
  return QStringLiteral("<QVPodcastFeedItem: %1> Title: %2 GUID: %3 MIME: %4")
      .arg(QString::asprintf("%p", static_cast<const void *>(this)), m_title, m_guid, m_mimeType);
}
