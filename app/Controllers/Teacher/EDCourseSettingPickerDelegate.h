#pragma once
// What the course-setting pickers tell their opener: the institution picker its choice, a
// property list its entry with the list's type. One declaration, so a form can hold both pickers.

#include <memory>

class LMRGenericProperty;
class LMRInstitution;

class EDCourseSettingPickerDelegate {
public:
  virtual ~EDCourseSettingPickerDelegate() = default;
  virtual void didSelectInstitution(const std::shared_ptr<LMRInstitution> &institution) { (void)institution; }
  virtual void didSelectCategoryForType(const std::shared_ptr<LMRGenericProperty> &category, int type) {
    (void)category, (void)type;
  }
};
