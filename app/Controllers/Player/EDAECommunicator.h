#pragma once
// Builds the audio/video viewer for a material. The media engine registers the makers; until then
// each call logs once and answers nil (nothing opens).

#include "Controllers/Player/EDAVViewController.h"

#include <QVariantMap>

#include <functional>
#include <memory>

class EDMaterial;
class LMRMaterial;

// Viewer options: seconds (double) where playing starts and stops.
extern const QString kEDAEViewControllerOptionStartTimeKey;
extern const QString kEDAEViewControllerOptionEndTimeKey;

class EDAECommunicator {
public:
  EDAECommunicator() = delete;
  using Maker = std::function<EDAVViewControllerPtr(const std::shared_ptr<EDMaterial> &, const QVariantMap &)>;
  using TeacherMaker =
      std::function<EDAVViewControllerPtr(const std::shared_ptr<LMRMaterial> &, const QVariantMap &)>;

  static EDAVViewControllerPtr viewControllerForMaterial(const std::shared_ptr<EDMaterial> &material,
                                                         const QVariantMap &options);
  static EDAVViewControllerPtr viewControllerForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                                const QVariantMap &options);
  // Empty makers unregister.
  static void setMaker(Maker maker);
  static void setTeacherMaker(TeacherMaker maker);
};
