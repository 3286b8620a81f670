#pragma once
// A topic row of the outline editor: the topic, its position path among its siblings at each
// level, the name it had when the row was made, and the outline number shown before it.

#include "LMRTopic.h"

#include "CoreGraphics/CGGeometry.h"

#include <QList>

#include <optional>

class LMRListTopic;
using LMRListTopicPtr = std::shared_ptr<LMRListTopic>;

class LMRListTopic : public LMRTopic {
  LMR_MODEL_OBJECT(LMRListTopic)
public:
  LMRListTopic();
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

  // The row's height as the editor last measured it, for a width and mode; none once the name or
  // the level has been set since. A batch asks every row's height again, a keystroke changes one.
  std::optional<CGFloat> measuredHeight(CGFloat width, bool editing) const;
  void setMeasuredHeight(CGFloat height, CGFloat width, bool editing);
  void setValueForKey(const QString &key, const QVariant &value) override;
  bool readsAndWritesValuesAsStored() const override { return false; }
  // Counts every row made and every name or level set, of any row: a height kept outside a row
  // is current while this has not moved since it was measured.
  static quint64 heightChanges();

private:
  struct Measured {
    CGFloat height = 0, width = 0;
    bool editing = false;
  };
  std::optional<Measured> m_measured;
};
