#pragma once
// Opens a course material in the assets engine's viewer: builds the options the audio/video
// plug-in reads (labels, artwork, start and end), finds the plug-in through the engine's registry
// and asks the plug-in's helper for its screen. Main thread only.

#include "Controllers/Player/EDAVViewController.h"

#include <QVariantMap>

#include <memory>

class EDMaterial;
class LMRMaterial;

// Caller's options: seconds (double) where playing starts and stops.
extern const QString kEDAEViewControllerOptionStartTimeKey;
extern const QString kEDAEViewControllerOptionEndTimeKey;

// The bundle picture shown for audio without artwork or course cover.
inline const QString kEDAEMissingArtworkImageName = QStringLiteral("Lumora-missing-768.jpg");

class EDAECommunicator {
public:
  EDAECommunicator() = delete;

  // A student material of the course store; null when no plug-in serves it or its helper makes no
  // screen (nothing opens).
  static EDAVViewControllerPtr viewControllerForMaterial(const std::shared_ptr<EDMaterial> &material) {
    return viewControllerForMaterial(material, {});
  }
  static EDAVViewControllerPtr viewControllerForMaterial(const std::shared_ptr<EDMaterial> &material,
                                                         const QVariantMap &options);
  // A material of the teacher's course being edited (the current course of the session).
  static EDAVViewControllerPtr viewControllerForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material) {
    return viewControllerForTeacherMaterial(material, {});
  }
  static EDAVViewControllerPtr viewControllerForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                                const QVariantMap &options);

  // The options the plug-in is handed for a material (empty for a student material that is not
  // audio or video).
  static QVariantMap playerOptionsForMaterial(const std::shared_ptr<EDMaterial> &material, const QVariantMap &options);
  static QVariantMap playerOptionsForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                     const QVariantMap &options);

  // The player plug-in's asset type, read once.
  static QString aeAVPluginAssetType();
};
