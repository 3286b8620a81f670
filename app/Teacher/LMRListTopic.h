#pragma once
// A topic row of the outline editor: the topic, its position path among its siblings at each
// level, the name it had when the row was made, and the outline number shown before it.

#include "LMRTopic.h"

#include <QList>

class LMRListTopic;
using LMRListTopicPtr = std::shared_ptr<LMRListTopic>;

class LMRListTopic : public LMRTopic {
  LMR_MODEL_OBJECT(LMRListTopic)
public:
  LMRListTopic() = default;
  // The properties LMRTopic itself declares, then `originalName` = `name`.
  static LMRListTopicPtr initWithTopic(const LMRTopicPtr &topic);
  // A new outline row: rank -1 at that level, type "Topic".
  static LMRListTopicPtr initWithIndentationLevel(NSInteger level);

  // Zero-based index among the siblings, from level 0 to the topic's own level.
  QList<NSInteger> position() const;
  void setPosition(const QList<NSInteger> &position);
  LMR_TEXT_PROPERTY(originalName, OriginalName)

  // 0 "2.1.3." (every level), 1 one symbol of the own level ("IV.", "A."… "Z.", "AA.", "3."),
  // otherwise "".
  // "" too when the path is shorter than the level.
  QString outlineNumberWithFormat(NSInteger format) const;
};
