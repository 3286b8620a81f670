#pragma once
// The length of a self-paced course in whole weeks (1 to 100 000) on a wheel, pushed by the course
// type picker. No Done: Back takes the wheel's row as the length.

#include "UIKit/UILabel.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIViewController.h"

class EDSelfPacedLengthSelectorViewController : public UIViewController,
                                                public UIPickerViewDataSource,
                                                public UIPickerViewDelegate {
public:
  static constexpr NSInteger kWeekRows = 100000;

  int selectedLength() const { return m_selectedLength; }
  // Also turns the wheel to it (once the wheel exists); 0 keeps the wheel where it is.
  void setSelectedLength(int weeks);
  bool isCouseSettings() const { return m_courseSettings; }
  void setIsCouseSettings(bool courseSettings) { m_courseSettings = courseSettings; }

  const UIPickerViewPtr &picker() const { return m_picker; }
  const UILabelPtr &suggestedDurationLabel();
  const UIViewPtr &pickerHolder() const { return m_pickerHolder; }
  const UIScrollViewPtr &scrollView();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillLayoutSubviews() override;
  void backTapped();
  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

  NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &pickerView) override;
  NSInteger numberOfRowsInComponent(const UIPickerViewPtr &pickerView, NSInteger component) override;
  QString titleForRowForComponent(const UIPickerViewPtr &pickerView, NSInteger row, NSInteger component) override;
  void didSelectRowInComponent(const UIPickerViewPtr &pickerView, NSInteger row, NSInteger component) override;

private:
  void buildContent();

  int m_selectedLength = 0;
  bool m_courseSettings = false;
  bool m_contentBuilt = false; // the content is built once, on the first appearance
  UIPickerViewPtr m_picker;
  UILabelPtr m_suggestedDurationLabel;
  UIViewPtr m_pickerHolder;
  UIScrollViewPtr m_scrollView;
};
