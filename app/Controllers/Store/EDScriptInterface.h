#pragma once
// The store pages' `store` object: enrolment in enhanced and feed courses, which courses and
// feeds the library holds, the client's version and the media preview in the application's
// player, on top of the store's own open-URL and purchase animation.

#include "StoreUI/KUScriptInterface.h"

class EDBookScriptObject;

class EDScriptInterface : public KUScriptInterface {
public:
  // Most store identifiers or feeds one call reads.
  static constexpr int kMaximumEntries = 1000;
  // Identifiers per IN list of one fetch.
  static constexpr int kInListChunk = 500;
  // Longest attribute text taken from a page element.
  static constexpr int kMaximumAttributeLength = 1000;

  QString className() const override { return QStringLiteral("EDScriptInterface"); }
  QStringList scriptSelectors() const override;
  QString webScriptNameForSelector(const QString &selector) const override;
  KUScriptValue invokeSelector(const QString &selector, const KUScriptArguments &arguments) override;

  void lmrEnterEnrollFlow();
  // Through the running store client when it is the application's; without one a swipe dismisses.
  void lmrSetSwipeDismissesOverlays(bool dismisses);
  bool lmrSwipeDismissesOverlays() const;
  void lmrPerformEnrollAnimation(const KUDOMElementPtr &element);
  void lmrPerformEnrollAnimationFromBuy(const KUDOMElementPtr &element);
  QString lmrClientVersion() const;
  QString lmrClientBuildVersion() const;
  // Nothing without identifiers; else store ID ("%llu") → whether a visible enhanced course has it.
  std::optional<QVariantMap> lmrCoursesWithTarvidIDs(const KUWebScriptObjectPtr &array);
  // Nothing without a usable element; else itemId → the feed course's subscribed flag.
  std::optional<QVariantMap> lmrIsSubscribed(const KUWebScriptObjectPtr &array);
  // Nothing without a downloaded book of that store ID; a KUScriptException without a store front.
  std::shared_ptr<EDBookScriptObject> lmrBookWithTarvidId(const QVariant &value);

  void showMediaPlayerWithURLString(const QString &urlString, const QString &orientation, const QString &title,
                                    const QString &subtitle, const QString &bookmarkID, double duration,
                                    const QString &type, const QString &imageURL) override;
  void performPurchaseAnimationForIdentifier(const QString &identifier, const QString &style = {}) override;

private:
  // Closes the store to the library and announces the subscription, after the call.
  static void finishEnrollment();
  bool subscribeToFeed(const KUDOMElementPtr &element);
};
