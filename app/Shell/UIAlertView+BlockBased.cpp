#include "Shell/UIAlertView+BlockBased.h"

namespace {

class BlockAlertDelegate : public UIAlertViewDelegate {
public:
  explicit BlockAlertDelegate(std::function<void(NSInteger)> handler) : m_handler(std::move(handler)) {}

  void didDismissWithButtonIndex(const UIAlertViewPtr &, NSInteger buttonIndex) override {
    if (auto handler = std::exchange(m_handler, nullptr)) handler(buttonIndex);
  }

private:
  std::function<void(NSInteger)> m_handler;
};

// The alert holds its delegate weakly; this one owns its block's delegate for as long as it lives.
class BlockAlertView : public UIAlertView {
public:
  BlockAlertView(const QString &title, const QString &message, const std::shared_ptr<BlockAlertDelegate> &delegate,
                 const QString &cancelButtonTitle, const QStringList &otherButtonTitles)
      : UIAlertView(title, message, delegate, cancelButtonTitle, otherButtonTitles), m_ownDelegate(delegate) {}

private:
  std::shared_ptr<BlockAlertDelegate> m_ownDelegate;
};

} // namespace

UIAlertViewPtr ED::alertViewWithSelectedIndexHandler(const QString &title, const QString &message,
                                                     const QString &cancelButtonTitle,
                                                     std::function<void(NSInteger buttonIndex)> handler,
                                                     const QStringList &otherButtonTitles) {
  auto delegate = std::make_shared<BlockAlertDelegate>(std::move(handler));
  return std::make_shared<BlockAlertView>(title, message, delegate, cancelButtonTitle, otherButtonTitles);
}
