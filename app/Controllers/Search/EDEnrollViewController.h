#pragma once
// The enrolment sheet: a navigation controller whose one page is the confirmation card. Agree
// sends the enrolment to the preview's join URL (only over https to the store's hosts); an approved
// or pending answer queues the course's sync and brings up the student library, a blocked or
// failed one closes the sheet with an alert. The enrolment screens register the maker; until
// then make() logs once and answers nil.

#include "Controllers/Search/EDEnrollConfirmViewController.h"
#include "Network/EDEnrollPreviewData.h"
#include "Network/EDEnrollRequest.h"

#include "UIKit/UINavigationController.h"

#include <functional>
#include <memory>

class EDEnrollViewController : public UINavigationController,
                               public EDEnrollConfirmViewControllerDelegate,
                               public EDEnrollRequestDelegate {
public:
  using Maker = std::function<std::shared_ptr<EDEnrollViewController>(const std::shared_ptr<EDEnrollPreviewData> &)>;
  // initWithPreviewData:.
  static std::shared_ptr<EDEnrollViewController> make(const std::shared_ptr<EDEnrollPreviewData> &previewData);
  static void setMaker(Maker maker);

  explicit EDEnrollViewController(EDEnrollPreviewDataPtr previewData = nullptr);

  const EDEnrollPreviewDataPtr &previewData() const { return m_previewData; }
  const EDEnrollConfirmViewControllerPtr &confirmViewController() const { return m_confirmViewController; }
  const std::shared_ptr<EDEnrollRequest> &enrollRequest() const { return m_enrollRequest; }

  void viewDidLoad() override;
  // 540 × 354 on a tablet.
  CGSize preferredContentSize() const override;
  void viewWillLayoutSubviews() override;

  void enrollConfirmViewControllerDidCancel(EDEnrollConfirmViewController *card) override;
  void enrollConfirmViewControllerDidProceed(EDEnrollConfirmViewController *card) override;
  void enrollRequestDidFinish(const std::shared_ptr<EDEnrollRequest> &request, const EDEnrollRequestResultPtr &result,
                              const NSErrorPtr &error) override;

  void dismissWithEnrollFailedAlert();
  void dismissWithEnrollBlockedAlert();

private:
  std::shared_ptr<EDEnrollViewController> selfPtr();
  void joinWithOptions(const EDEnrollRequestResultPtr &result, const QVariantMap &options);

  EDEnrollPreviewDataPtr m_previewData;
  EDEnrollConfirmViewControllerPtr m_confirmViewController;
  std::shared_ptr<EDEnrollRequest> m_enrollRequest;
};
