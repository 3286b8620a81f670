#include "Controllers/Player/EDAECommunicator.h"

#include "Runtime/QVRegisteredHook.h"

const QString kEDAEViewControllerOptionStartTimeKey = QStringLiteral("kEDAEViewControllerOptionStartTimeKey");
const QString kEDAEViewControllerOptionEndTimeKey = QStringLiteral("kEDAEViewControllerOptionEndTimeKey");

namespace {
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<EDMaterial> &, const QVariantMap &)> &
EDAECommunicator_maker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<EDMaterial> &, const QVariantMap &)> hook(
      QStringLiteral("Viewer: no audio/video viewer registered; audio and video do not open"));
  return hook;
}
QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<LMRMaterial> &, const QVariantMap &)> &
EDAECommunicator_teacherMaker() {
  static QVRegisteredHook<EDAVViewControllerPtr(const std::shared_ptr<LMRMaterial> &, const QVariantMap &)> hook(
      QStringLiteral("Viewer: no teacher audio/video viewer registered; teacher audio and video do not open"));
  return hook;
}
} // namespace

EDAVViewControllerPtr EDAECommunicator::viewControllerForMaterial(const std::shared_ptr<EDMaterial> &material,
                                                                  const QVariantMap &options) {
  const auto maker = EDAECommunicator_maker().get();
  return maker ? maker(material, options) : nullptr;
}

EDAVViewControllerPtr EDAECommunicator::viewControllerForTeacherMaterial(const std::shared_ptr<LMRMaterial> &material,
                                                                         const QVariantMap &options) {
  const auto maker = EDAECommunicator_teacherMaker().get();
  return maker ? maker(material, options) : nullptr;
}

void EDAECommunicator::setMaker(Maker maker) { EDAECommunicator_maker().set(std::move(maker)); }
void EDAECommunicator::setTeacherMaker(TeacherMaker maker) { EDAECommunicator_teacherMaker().set(std::move(maker)); }
