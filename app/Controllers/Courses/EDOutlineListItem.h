#pragma once
// One row of a course's flattened outline: the topic's place in the tree (one zero-based index per
// level, top level first), its own and its top-level topic's identifiers, and its name.

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <memory>
#include <vector>

class EDOutlineListItem {
public:
  std::vector<NSUInteger> outlinePosition;
  QString rootTopicID;
  QString text;
  QString topicID;

  NSUInteger indentLevel() const { return outlinePosition.empty() ? 0 : NSUInteger(outlinePosition.size() - 1); }
  bool isTopLevel() const { return indentLevel() == 0; }
  QString description() const;
};
using EDOutlineListItemPtr = std::shared_ptr<EDOutlineListItem>;
