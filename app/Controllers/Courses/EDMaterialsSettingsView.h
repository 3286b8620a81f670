#pragma once
// The course settings panel (subscription, automatic downloads, calendar entries, marking all
// materials), as far as the materials screens use it. The panel itself comes with the course
// settings work; until it sets the creation hook, no panel is made (logged once) and the screens
// go on without one.

#include "UIKit/UIView.h"

#include <functional>
#include <memory>

class EDBaseCourse;
class EDMaterialsSettingsView;
using EDMaterialsSettingsViewPtr = std::shared_ptr<EDMaterialsSettingsView>;

class EDMaterialsSettingsViewDelegate {
public:
  virtual ~EDMaterialsSettingsViewDelegate() = default;
  virtual void materialSettingsViewSubscriptionChanged(EDMaterialsSettingsView *view) = 0;
  virtual void materialSettingsViewAutodownloadChanged(EDMaterialsSettingsView *view) = 0;
  virtual void materialSettingsViewMarkAllUnwatched(EDMaterialsSettingsView *view) = 0;
  virtual void materialSettingsViewMarkAllWatched(EDMaterialsSettingsView *view) = 0;
};

class EDMaterialsSettingsView : public UIView {
public:
  using CreationHook = std::function<EDMaterialsSettingsViewPtr(const CGRect &frame)>;
  static void setCreationHook(CreationHook hook);
  // Nil (logged once) until the hook is set.
  static EDMaterialsSettingsViewPtr viewWithFrame(const CGRect &frame);

  explicit EDMaterialsSettingsView(const CGRect &frame) : UIView(frame) {}

  virtual bool subscribed() const = 0;
  virtual bool autodownload() const = 0;
  virtual void setCourse(const std::shared_ptr<EDBaseCourse> &course) = 0;
  virtual void setSettingsDelegate(const std::weak_ptr<EDMaterialsSettingsViewDelegate> &delegate) = 0;
  virtual void setScrollEnabled(bool enabled) = 0;
  virtual CGSize contentSize() const = 0;
};
