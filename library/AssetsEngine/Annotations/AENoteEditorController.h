#pragma once
// The sticky-note editor of one annotation's note: ruled, coloured paper with rounded corners and
// a soft shadow, popping out of an arrow at the annotated text. The rules scroll with the text; the
// note slides up when the keyboard would cover it; closing hands the text to the delegate, which
// stores it. The lines view also rules the player's note views.

#include "AEAnnotationPopoverViewController.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UITextView.h"

class AENoteLinesView;
using AENoteLinesViewPtr = std::shared_ptr<AENoteLinesView>;

// Transparent, touch-through horizontal rules at a fixed pitch, the first at the top edge.
class AENoteLinesView : public UIView {
public:
  explicit AENoteLinesView(const CGRect &frame = CGRectZero);
  CGFloat lineHeight() const { return m_lineHeight; }
  void setLineHeight(CGFloat height);
  const UIColorPtr &lineColor() const { return m_lineColor; }
  void setLineColor(const UIColorPtr &color);
  // Each rule half a point lower, so a one-point line falls on whole pixels.
  bool useHalfPixelAdjustment() const { return m_useHalfPixelAdjustment; }
  void setUseHalfPixelAdjustment(bool adjust);
  // Where drawRect strokes its rules, for a height.
  std::vector<CGFloat> ruleYs(CGFloat height) const;
  void drawRect(const CGRect &rect) override;

private:
  CGFloat m_lineHeight = 29;
  UIColorPtr m_lineColor;
  bool m_useHalfPixelAdjustment = true;
};

class AENoteEditorController;
using AENoteEditorControllerPtr = std::shared_ptr<AENoteEditorController>;

class AENoteEditorControllerDelegate : public AEAnnotationPopoverViewControllerDelegate {
public:
  // Every time editing ends, changed or not; storing the text is the delegate's.
  virtual void editedAnnotationToText(const AENoteEditorControllerPtr &editor,
                                      const std::shared_ptr<AEAnnotationProtocol> &annotation, const QString &text) = 0;
};

class AENoteEditorController : public AEAnnotationPopoverViewController, public UITextViewDelegate {
public:
  static constexpr NSUInteger kMaximumNoteLength = 100000;
  // The editor's own layout: a 300-point sheet of paper 230 high above an arrow 36 x 18.
  static constexpr CGFloat kWidth = 300, kPaperHeight = 230, kArrowWidth = 36, kArrowHeight = 18;

  AENoteEditorController();
  ~AENoteEditorController() override;

  bool editsOnLaunch() const { return m_editsOnLaunch; }
  void setEditsOnLaunch(bool edits) { m_editsOnLaunch = edits; }
  const UITextViewPtr &textView() const { return m_textView; }
  const UIImageViewPtr &arrowView() const { return m_arrowView; }
  const UIImageViewPtr &backgroundView() const { return m_backgroundView; }
  const UIImageViewPtr &topGradientView() const { return m_topGradientView; }
  const UIImageViewPtr &bottomGradientView() const { return m_bottomGradientView; }
  const AENoteLinesViewPtr &noteLinesView() const { return m_noteLinesView; }
  CGRect desiredViewRect() const { return m_desiredViewRect; }

  void loadView() override;
  void ownViewDidLoad() override;
  // Overlay call sites over the platform's steps.
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool canPresentInPosition(NSInteger position) const override { return position == 0 || position == 1; }
  void ownPresentFromRect(const CGRect &rect, const UIViewPtr &view) override;

  void textViewDidEndEditing(const UITextViewPtr &textView) override;
  bool shouldChangeTextInRangeReplacementText(const UITextViewPtr &textView, NSRange range,
                                              const QString &text) override;
  void textViewDidChange(const UITextViewPtr &textView) override;
  void scrollViewDidScroll(const UIScrollViewPtr &scrollView) override;

  CGRect p_currentLinesLayerFrame() const;
  void p_adjustNoteLinesPosition();
  void p_keyboardWillChangeFrame(const NSNotification &notification);

protected:
  void ownDidShow() override;
  void ownWillHide() override;
  void ownReleaseOutlets() override;

private:
  UIImagePtr p_backgroundImage() const;
  UIImagePtr p_arrowImage() const;
  UIImagePtr p_gradientImage(const UIViewPtr &view, bool top) const;
  CALayerPtr paperMaskFor(const UIViewPtr &view, const UIImagePtr &paper) const;
  AENoteEditorControllerPtr editor();

  UITextViewPtr m_textView;
  UIImageViewPtr m_arrowView, m_backgroundView, m_topGradientView, m_bottomGradientView;
  AENoteLinesViewPtr m_noteLinesView;
  CGRect m_desiredViewRect = CGRectZero;
  bool m_editsOnLaunch = false;
  NSNotificationObserverToken m_keyboardShow, m_keyboardHide;
};
