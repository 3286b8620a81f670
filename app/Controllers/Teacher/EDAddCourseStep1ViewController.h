#pragma once
// The first step of the new-course wizard: the course's texts and image into one request, which
// the second step completes and sends. Next is enabled while the four texts are filled; step 2 is
// made once and kept, so going back and forth keeps every choice. The wizard's screens register
// the maker the dashboard and onboarding open it through; without it make() logs once and
// answers nil.

#include "Controllers/Teacher/EDAddCourseStep1View.h"
#include "Controllers/Teacher/LMRPhotoUtil.h"
#include "Teacher/LMRCreateCourseRequest.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIViewController.h"

#include <functional>
#include <memory>

class EDAddCourseStep2ViewController;

class EDAddCourseStep1ViewController : public UIViewController,
                                       public EDAddCourseStep1ViewValidation,
                                       public LMRPhotoUtilDelegate {
public:
  using Maker = std::function<UIViewControllerPtr()>;
  static UIViewControllerPtr make();
  static void setMaker(Maker maker);

  static constexpr int kCourseImageSide = 600;
  static inline const QString kCourseImageFilename = QStringLiteral("CourseImage.jpg");

  EDAddCourseStep1ViewController() = default;

  static QString title();
  const std::shared_ptr<EDAddCourseStep2ViewController> &step2VC();
  const EDAddCourseStep1ViewPtr &step1View() const { return m_step1View; }
  const LMRCreateCourseRequestPtr &createCourseRequest() const { return m_createCourseRequest; }
  bool adjustedContentView() const { return m_adjustedContentView; }
  void setAdjustedContentView(bool adjusted) { m_adjustedContentView = adjusted; }
  const LMRPhotoUtilPtr &photoUtil() const { return m_photoUtil; }
  const UIBarButtonItemPtr &nextItem() const { return m_nextItem; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void validationStateChanged(bool valid) override;
  void cancelTapped();
  void nextTapped();
  LMRCreateCourseRequestPtr createCourseRequestFromFormValues();
  void didTapCourseImage();
  void didUpdatePhoto(LMRPhotoUtil *photoUtil, const UIImagePtr &photo) override;
  void courseNameDidChange();
  UIImagePtr createCoursePreviewImage(const UIImagePtr &image);

  bool performActionWithSenderForEvent(const QString &action, const UIActionTargetPtr &sender,
                                       const std::shared_ptr<UIEvent> &event) override;

private:
  std::shared_ptr<EDAddCourseStep1ViewController> self() {
    return std::static_pointer_cast<EDAddCourseStep1ViewController>(shared_from_this());
  }
  void presentPhotoChoice();

  std::shared_ptr<EDAddCourseStep2ViewController> m_step2VC;
  EDAddCourseStep1ViewPtr m_step1View;
  LMRCreateCourseRequestPtr m_createCourseRequest;
  bool m_adjustedContentView = false;
  LMRPhotoUtilPtr m_photoUtil;
  UIBarButtonItemPtr m_cancelItem, m_nextItem;
};
