#pragma once
// A picker: side-by-side wheels (components) of rows, each turned by a drag that decelerates on the
// one clock and comes to rest on a row. Rows are virtual: a wheel holds labels for the rows it
// shows and asks for a row's title only when the row comes into view, so a wheel of 100 000 rows
// costs what a wheel of ten does. The delegate hears of a row chosen by the user once the wheel
// has come to rest on it, never of rows selected by code.

#include "UIView.h"

#include "Foundation/NSObjCRuntime.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class UIPickerView;
class UILabel;
using UIPickerViewPtr = std::shared_ptr<UIPickerView>;

class UIPickerViewDataSource {
public:
  virtual ~UIPickerViewDataSource() = default;
  virtual NSInteger numberOfComponentsInPickerView(const UIPickerViewPtr &pickerView) = 0;
  virtual NSInteger numberOfRowsInComponent(const UIPickerViewPtr &pickerView, NSInteger component) = 0;
};

class UIPickerViewDelegate {
public:
  virtual ~UIPickerViewDelegate() = default;
  // Empty: the row shows nothing.
  virtual QString titleForRowForComponent(const UIPickerViewPtr &pickerView, NSInteger row, NSInteger component) {
    (void)pickerView, (void)row, (void)component;
    return {};
  }
  // Nil: the components share the width left between the picker's margins evenly.
  virtual std::optional<CGFloat> widthForComponent(const UIPickerViewPtr &pickerView, NSInteger component) {
    (void)pickerView, (void)component;
    return std::nullopt;
  }
  virtual void didSelectRowInComponent(const UIPickerViewPtr &pickerView, NSInteger row, NSInteger component) {
    (void)pickerView, (void)row, (void)component;
  }
};

class UIPickerView : public UIView {
public:
  static constexpr CGFloat kRowHeight = 32;
  // The height a picker takes when sized to fit, and the gap between two components.
  static constexpr CGFloat kDefaultHeight = 216;
  static constexpr CGFloat kComponentSpacing = 5;
  static constexpr CGFloat kMargin = 9;

  explicit UIPickerView(const CGRect &frame = CGRectZero);
  ~UIPickerView() override;

  // Both held weakly; setting either reloads every component.
  std::shared_ptr<UIPickerViewDataSource> dataSource() const { return m_dataSource.lock(); }
  void setDataSource(const std::weak_ptr<UIPickerViewDataSource> &dataSource);
  std::shared_ptr<UIPickerViewDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(const std::weak_ptr<UIPickerViewDelegate> &delegate);

  // The counts as last asked of the data source (asked on first use).
  NSInteger numberOfComponents() const;
  NSInteger numberOfRowsInComponent(NSInteger component) const;
  // Turns the wheel to the row (brought into the component's rows) at once or in a short
  // animation; the delegate is not told. A component the picker does not have is ignored.
  void selectRowInComponentAnimated(NSInteger row, NSInteger component, bool animated);
  // -1 for a component without rows or one the picker does not have.
  NSInteger selectedRowInComponent(NSInteger component) const;
  // Asks the counts and the shown rows' titles again; a selection past the new last row moves to
  // it.
  void reloadComponent(NSInteger component);
  void reloadAllComponents();

  void layoutSubviews() override;
  CGSize sizeThatFits(const CGSize &size) const override;

  // Test seam: the labels the wheels hold now, shown or waiting for reuse.
  std::size_t rowViewCount() const;

  class Wheel;

private:
  friend class Wheel;
  UIPickerViewPtr self() const;
  void load() const;
  void addBands();
  void placeWheels();
  void wheelCameToRest(Wheel &wheel, NSInteger row);
  QString titleFor(NSInteger row, NSInteger component);

  std::weak_ptr<UIPickerViewDataSource> m_dataSource;
  std::weak_ptr<UIPickerViewDelegate> m_delegate;
  mutable bool m_loaded = false;
  mutable std::vector<std::shared_ptr<Wheel>> m_wheels;
  std::shared_ptr<UIView> m_bandTop, m_bandBottom; // the lines around the selected rows
};
