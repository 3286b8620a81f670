#pragma once
// Plays a layer animation document of the bundle (a keyed archive, extension "caar"): its layer
// tree repeats without end from the moment of loading, goes onto and off a host layer, and its
// placeholder layers (names ending in "*") can show the application's own pictures.

#include "Foundation/NSBundle.h"
#include "Foundation/NSObject.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIImage.h"

#include <QHash>
#include <QVariantMap>

#include <memory>
#include <optional>

class QVLustrelAnimator;
using QVLustrelAnimatorPtr = std::shared_ptr<QVLustrelAnimator>;

class QVLustrelAnimator : public NSObject {
public:
  // initWithFileName: the document of that name (without extension) for the device's idiom; nil
  // and one log line when it cannot be loaded. Tests pass their own bundle.
  static QVLustrelAnimatorPtr animatorWithFileName(const QString &name,
                                                   const NSBundlePtr &bundle = NSBundle::mainBundle());
  // The designated initialiser: stores the three values.
  QVLustrelAnimator(const QString &name, const CALayerPtr &rootLayer, const QVariantMap &publishedObjects);

  const QString &name() const { return m_name; }
  const CALayerPtr &rootLayer() const { return m_rootLayer; }
  const QVariantMap &publishedObjects() const { return m_publishedObjects; }

  // Puts the root layer behind the host's other sublayers, unless it is on a layer already.
  void addToLayer(const CALayerPtr &host);
  void removeFromSuperlayer();
  // Invalid when absent.
  QVariant publishedObjectWithKey(const QString &key, bool required) const;

  // Loads the picture each placeholder names (the part of its name before the first "*").
  void fetchArtwork();
  // Placeholders whose picture was found show it at the main screen's scale.
  void updateArtwork();

private:
  static std::optional<QString> URLForDocumentName(const QString &name, const NSBundlePtr &bundle);
  static std::optional<QByteArray> fileDataForURL(const std::optional<QString> &path);
  static std::optional<QByteArray> fileDataForDocumentName(const QString &name, const NSBundlePtr &bundle);

  QString m_name;
  CALayerPtr m_rootLayer;
  QVariantMap m_publishedObjects;
  std::optional<QHash<QString, UIImagePtr>> m_preFetchedLayerImages;
};
