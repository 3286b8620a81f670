// The store sheet: the platform's product sheet over the current screen for one store material.

#include "Shell/Root/EDRootViewController.h"

#include "Categories/NSURL+QVAdditions.h"
#include "Foundation/NSLog.h"
#include "Model/EDMaterial.h"
#include "Shell/Root/EDStudyViewController.h"

QVariantMap EDRootViewController::storeSheetQueryDictionary(const std::shared_ptr<EDMaterial> &material) const {
  if (!material) return {};
  if (const quint64 item = material->tarvidID())
    return {{SKStoreProductParameterITunesItemIdentifier, QVariant::fromValue<quint64>(item)}};
  if (!material->storeURL().isEmpty())
    return QV::storeSheetQueryDictionary(NSURL::URLWithString(material->storeURL())).value_or(QVariantMap());
  return {};
}

void EDRootViewController::presentStoreSheet(const std::shared_ptr<EDMaterial> &material) {
  if (!material || !material->canShowInStore()) return;
  const QVariantMap parameters = storeSheetQueryDictionary(material);
  if (!parameters.isEmpty()) {
    auto sheet = std::make_shared<SKStoreProductViewController>();
    sheet->setDelegate(std::static_pointer_cast<SKStoreProductViewControllerDelegate>(self()));
    sheet->loadProductWithParameters(parameters, [](bool, const NSErrorPtr &error) {
      if (error) NSLog(QStringLiteral("Error %@"), error->localizedDescription());
    });
    presentViewControllerAnimatedCompletion(sheet, true);
    return;
  }
  if (!material->storeURL().isEmpty())
    studyViewController()->presentStoreWithURL(NSURL::URLWithString(material->storeURL()));
}

void EDRootViewController::presentStoreViewForMaterialWithImageWithFrameFromView(
    const std::shared_ptr<EDMaterial> &material, const std::shared_ptr<UIImage> &, const CGRect &, const UIViewPtr &) {
  presentStoreSheet(material);
}

void EDRootViewController::productViewControllerDidFinish(const SKStoreProductViewControllerPtr &) {
  dismissViewControllerAnimatedCompletion(true);
}
