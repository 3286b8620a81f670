#pragma once
// The one look of the teacher's form sheets: input rows, grey explanation texts, templates with
// highlighted snippets and section captions. No state; each call makes a new object.

#include "Shell/Views/TextEntry/EDCellTextField.h"

#include "UIKit/NSAttributedString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"

#include <QStringList>

#include <memory>

class EDTeacherFormSheetConstants {
public:
  // A row of zero frame: the title at its left, a grey text field with the placeholder at its
  // right, its events to the delegate (none for none); left inset 12, no bottom line.
  static EDCellTextFieldPtr newTextFieldWithTitle(const QString &title, const QString &placeholderText,
                                                  const std::shared_ptr<UITextFieldDelegate> &delegate);
  // Grey, system 14, lines 4 points apart.
  static std::shared_ptr<NSAttributedString> explanationAttributedStringForString(const QString &string);
  // The n-th snippet fills the n-th "%@" left, in the highlight colour; a snippet without a "%@"
  // left is skipped. Grey, system 14, 16-point lines.
  static std::shared_ptr<NSAttributedString>
  attributedStringWithHighlightColor(const UIColorPtr &color, const QString &templateString,
                                     const QStringList &highlightedSnippets);
  // Grey, system 14, sized to fit.
  static UILabelPtr inputSectionLabelWithTitle(const QString &title);
};
