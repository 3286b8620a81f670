#pragma once
// Two labels' texts drawn as one paragraph with Core Text ("first - second"), cut to the view's
// height with an ellipsis while closed, with a button view that asks the delegate for room for the
// whole text: the course summary of the legacy course header on the pad.

#include "CoreText/CTFramesetter.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

#include <memory>

class QVExpandingCoreTextView;
using QVExpandingCoreTextViewPtr = std::shared_ptr<QVExpandingCoreTextView>;

class QVExpandingCoreTextViewDelegate {
public:
  virtual ~QVExpandingCoreTextViewDelegate() = default;
  // The height the whole text needs at the view's width, in whole points.
  virtual void buttonViewWasTappedAndWantsToBe(const QVExpandingCoreTextViewPtr &view, CGFloat height) = 0;
};

class QVExpandingCoreTextView : public UIView, public UIGestureRecognizerDelegate {
public:
  // initWithFrame:buttonView:startsOpen:. Made through the factory, so that the button view's tap
  // reaches the shared view.
  static QVExpandingCoreTextViewPtr viewWithFrameButtonViewStartsOpen(const CGRect &frame, const UIViewPtr &buttonView,
                                                                      bool startsOpen);
  QVExpandingCoreTextView(const CGRect &frame, const UIViewPtr &buttonView, bool startsOpen);

  // Not owned.
  std::shared_ptr<QVExpandingCoreTextViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<QVExpandingCoreTextViewDelegate> &delegate) { m_delegate = delegate; }
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);
  // Drawn whole when open; it does not change by itself.
  bool isOpen() const { return m_open; }
  void setOpen(bool open) {
    m_open = open;
    setNeedsLayout();
    setNeedsDisplay();
  }
  const UIViewPtr &buttonView() const { return m_buttonView; }
  const std::shared_ptr<UIGestureRecognizer> &recognizer() const { return m_recognizer; }
  // The whole text's size at the width of the last tap.
  CGSize fullSize() const { return m_fullSize; }

  // The first label may be null. Fonts and colours are taken from these labels.
  void setLabel1Label2(const UILabelPtr &label1, const UILabelPtr &label2);
  // "first - second", or the second text alone without a first label.
  NSMutableAttributedStringPtr newAttributedStringFromLabel1Label2(const UILabelPtr &label1,
                                                                   const UILabelPtr &label2);
  // The "…" line in the label's font, coloured by the context; made once per set of labels.
  void makeTruncationTokenFromLabel(const UILabelPtr &label);
  void tapped(const std::shared_ptr<UIActionTarget> &sender);

  bool shouldReceiveTouch(const UIGestureRecognizerPtr &recognizer, const UITouchPtr &touch) override;
  bool performActionWithSenderForEvent(const QString &action, const std::shared_ptr<UIActionTarget> &sender,
                                       const std::shared_ptr<UIEvent> &event) override;
  void layoutSubviews() override;
  void drawRect(const CGRect &rect) override;

  // What the last layout made, for its tests.
  const CTFrameRef &textFrame() const { return m_frame; }

private:
  std::weak_ptr<QVExpandingCoreTextViewDelegate> m_delegate;
  bool m_highlighted = false;
  bool m_open = false;
  UIViewPtr m_buttonView;
  std::shared_ptr<UIGestureRecognizer> m_recognizer;
  CTFramesetterRef m_framesetter;
  CTFrameRef m_frame;
  CTLineRef m_truncationToken;
  NSInteger m_textLength = 0;
  UIColorPtr m_normalColor;
  UIColorPtr m_highlightedColor;
  CGSize m_fullSize = CGSizeZero;
  // This view's own: the fonts of the labels it was last given.
  UIFontPtr m_font1;
  UIFontPtr m_font2;
};
