#include "Controllers/Courses/EDOutlineListItem.h"

#include <QStringList>

QString EDOutlineListItem::description() const {
  QStringList position;
  for (const NSUInteger index : outlinePosition)
    position.append(QString::number(index));
  return QStringLiteral("<EDOutlineListItem>. position: %1 rootTopic: %2 topic: %3 text: %4")
      .arg(position.join(QLatin1Char('.')), rootTopicID, topicID, text);
}
