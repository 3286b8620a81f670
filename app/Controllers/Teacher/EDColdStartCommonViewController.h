#pragma once
// What both onboarding steps share: the teacher being built, what follows a save, and the save
// itself (created or updated as the wake answer says, made active with the agreed terms). The
// login's completion hears YES after each successful save and NO on Cancel or a failed save, which
// keeps the step open for another try.

#include "Shell/Views/EDProgressView.h"

#include "Foundation/NSError.h"

#include "UIKit/UIAlertView.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>

class LMRTeacher;
class LMRWakeResponse;

class EDColdStartCommonViewController : public UIViewController {
public:
  // What a successful save leads to.
  static constexpr NSUInteger kNextStepOpenWorkspace = 1;
  static constexpr NSUInteger kNextStepNewCourseInSheet = 2;
  static constexpr NSUInteger kNextStepWorkspaceAndNewCourse = 4;
  using Completion = std::function<void(bool saved)>;

  EDColdStartCommonViewController(NSUInteger nextStep, Completion completion)
      : m_nextStep(nextStep), m_completion(std::move(completion)) {}

  const std::shared_ptr<LMRTeacher> &teacher() const { return m_teacher; }
  void setTeacher(const std::shared_ptr<LMRTeacher> &teacher) { m_teacher = teacher; }
  NSUInteger nextStep() const { return m_nextStep; }
  const Completion &completion() const { return m_completion; }
  bool newTeacher() const { return m_newTeacher; }
  void setNewTeacher(bool newTeacher) { m_newTeacher = newTeacher; }
  bool isSaving() const { return m_saving; }
  const UIAlertViewPtr &shownAlert() const { return m_alert; }

  void createOrUpdateTeacher();
  // The wake's required terms as it sent them, an empty text included; none when it sent none.
  static std::optional<QString> sentRequiredTermsId(const std::shared_ptr<LMRWakeResponse> &wake);

protected:
  // Dismisses the sheet, then tells the completion NO.
  void cancelFlow();
  void callCompletion(bool saved) const {
    if (m_completion) m_completion(saved);
  }

private:
  void setBlocked(bool blocked);
  void saveFinished(const NSErrorPtr &error);

  std::shared_ptr<LMRTeacher> m_teacher;
  NSUInteger m_nextStep;
  Completion m_completion;
  bool m_newTeacher = false;
  bool m_saving = false;
  EDProgressViewPtr m_progressView;
  UIAlertViewPtr m_alert;
};
