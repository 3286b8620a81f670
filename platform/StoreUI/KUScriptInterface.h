#pragma once
// The object that a store page's script sees as `store`. The base offers "openURL" (through the
// system's open-URL policy), media previews and purchase animations; subclasses add their own
// methods and may replace these.

#include "KUScriptObject.h"

class KUScriptInterface : public KUScriptObject {
public:
  QString className() const override { return QStringLiteral("KUScriptInterface"); }
  QStringList scriptSelectors() const override;
  QString webScriptNameForSelector(const QString &selector) const override;
  KUScriptValue invokeSelector(const QString &selector, const KUScriptArguments &arguments) override;

  // openURL: — the page's link goes through the open-URL policy; a refused one is logged there.
  virtual void openURL(const QString &urlString);
  // showMediaPlayerWithURLString:orientation:title:subtitle:bookmarkID:duration:type:imageURL:
  virtual void showMediaPlayerWithURLString(const QString &urlString, const QString &orientation, const QString &title,
                                            const QString &subtitle, const QString &bookmarkID, double duration,
                                            const QString &type, const QString &imageURL);
  // performPurchaseAnimationForIdentifier: and performPurchaseAnimationForIdentifier:style:
  virtual void performPurchaseAnimationForIdentifier(const QString &identifier, const QString &style = {});
};
