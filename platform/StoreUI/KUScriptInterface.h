#pragma once
// The object that a store page's script sees as `store`. The base offers "openURL" (through the
// system's open-URL policy), media previews and purchase animations; subclasses add their own
// methods and may replace these. A script opens nothing outside the application by itself: an
// outside open is taken only while the page host handles a user's tap on the page, once per tap.

#include "KUScriptObject.h"

class KUScriptInterface : public KUScriptObject {
public:
  QString className() const override { return QStringLiteral("KUScriptInterface"); }
  QStringList scriptSelectors() const override;
  QString webScriptNameForSelector(const QString &selector) const override;
  KUScriptValue invokeSelector(const QString &selector, const KUScriptArguments &arguments) override;

  // The page host's handling of one user tap: while it lasts, one outside open may happen.
  class UserTap {
  public:
    explicit UserTap(KUScriptInterface *interface);
    ~UserTap();
    UserTap(const UserTap &) = delete;
    UserTap &operator=(const UserTap &) = delete;

  private:
    KUScriptInterface *m_interface;
    int m_outer;
  };
  // The tap's handler has returned: what it left behind opens nothing.
  void endTap() { m_tapOpens = 0; }
  // Takes the open the current tap allows; false (logged) outside a tap or after its one open.
  bool takeOutsideOpen(const QString &shownURL);

  // openURL: — the page's link goes through the open-URL policy, inside a tap only; a refused one
  // is logged.
  virtual void openURL(const QString &urlString);
  // showMediaPlayerWithURLString:orientation:title:subtitle:bookmarkID:duration:type:imageURL:
  virtual void showMediaPlayerWithURLString(const QString &urlString, const QString &orientation, const QString &title,
                                            const QString &subtitle, const QString &bookmarkID, double duration,
                                            const QString &type, const QString &imageURL);
  // performPurchaseAnimationForIdentifier: and performPurchaseAnimationForIdentifier:style:
  virtual void performPurchaseAnimationForIdentifier(const QString &identifier, const QString &style = {});

private:
  int m_tapOpens = 0;
};
