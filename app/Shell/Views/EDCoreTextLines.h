#pragma once
// Greedy line breaking for the labels that draw their text themselves with Core Text: lines are
// suggested one after the other for a width, cut to a line limit, and the last kept line is
// re-made to reach further and truncated at its end with an ellipsis token.

#include "CoreText/CTTypesetter.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

#include <vector>

struct EDCoreTextLines {
  // What is drawn, top to bottom.
  std::vector<CTLineRef> lines;
  // The same lines before truncation (the last one as re-made), for offsets that ignore the token.
  std::vector<CTLineRef> untruncated;
};

enum class EDCoreTextLastLineReach {
  ParagraphEnd, // up to the next "\n", not included
  TextEnd,
};

// `limit` 0 keeps every line. A truncated line that cannot hold even the token is left out.
EDCoreTextLines EDCoreTextLayOutLines(const NSAttributedString &text, double width, NSInteger limit,
                                      EDCoreTextLastLineReach reach, const UIFontPtr &tokenFont,
                                      const UIColorPtr &tokenColor);
