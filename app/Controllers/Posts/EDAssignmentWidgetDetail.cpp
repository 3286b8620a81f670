#include "EDAssignmentWidgetDetail.h"

#include "Controllers/Courses/EDMaterialCellData.h"
#include "Controllers/Notebook/EDNotebookViewController.h"

#include "Model/EDAssignment.h"
#include "Model/EDMaterial.h"
#include "Shell/Root/EDRootViewController.h"
#include "Shell/Root/EDStudyViewController.h"
#include "Sync/EDMaterialDownloader.h"

#include "Categories/NSData+QVAdditions.h"
#include "Runtime/QVRegisteredHook.h"
#include "Device/QVDevice.h"
#include "Text/NSString+QVAdditions.h"

#include "CoreData/NSManagedObjectContext.h"

#include <cfloat>

// Read by the accessibility overlays.
NS_READABLE_KEYS(EDAssignmentWidgetDetail, {"materialCell", [](const EDAssignmentWidgetDetail &o) {
                                              return const_cast<EDAssignmentWidgetDetail &>(o).materialCell();
                                            }});

namespace {
QVRegisteredHook<UIViewPtr(const EDAssignmentDataSourcePtr &)> &EDAssignmentWidgetDetail_teacherMaker() {
  static QVRegisteredHook<UIViewPtr(const EDAssignmentDataSourcePtr &)> hook(
      QStringLiteral("Posts: no teacher material view registered; a teacher's assignment panel stays empty"));
  return hook;
}
} // namespace

void EDAssignmentWidgetDetail::setTeacherMaterialViewMaker(TeacherMaterialViewMaker maker) {
  EDAssignmentWidgetDetail_teacherMaker().set(std::move(maker));
}

EDAssignmentWidgetDetailPtr EDAssignmentWidgetDetail::detailWithFrame(const CGRect &frame) {
  return std::make_shared<EDAssignmentWidgetDetail>(frame);
}

void EDAssignmentWidgetDetail::setTeacherMode(bool teacherMode) {
  if (teacherMode == m_teacherMode) return;
  m_teacherMode = teacherMode;
  if (m_materialCell) m_materialCell->removeFromSuperview();
  m_materialCell.reset();
  if (m_teacherMaterialView) m_teacherMaterialView->removeFromSuperview();
  m_teacherMaterialView.reset();
}

std::shared_ptr<EDAssignment> EDAssignmentWidgetDetail::assignment() const {
  return EDAssignmentCellData::assignmentWithObjectID(m_assignmentObjectID);
}

EDMaterialCellPtr EDAssignmentWidgetDetail::materialCell() {
  if (m_teacherMode) return nullptr;
  if (!m_materialCell) {
    m_materialCell = EDTableViewCell::make<EDMaterialCell>();
    m_materialCell->setFrame(CGRectMake(0, 0, 530, 70));
    m_materialCell->setObservePriceChanges(true);
    m_materialCell->setHighlightOnTouch(true);
    addSubview(m_materialCell);
  }
  return m_materialCell;
}

EDMaterialCellPtr EDAssignmentWidgetDetail::studentMaterialCell() const {
  return m_teacherMode ? nullptr : m_materialCell;
}

void EDAssignmentWidgetDetail::setData(const EDAssignmentCellDataPtr &data) {
  setTeacherMode(data && data->teacherMode());
  if (m_teacherMode) {
    m_assignmentObjectID.reset();
    m_assignmentDataSource = data->assignmentDataSource();
    if (m_teacherMaterialView) m_teacherMaterialView->removeFromSuperview();
    const auto make = EDAssignmentWidgetDetail_teacherMaker().get();
    m_teacherMaterialView = make ? make(m_assignmentDataSource) : nullptr;
    if (m_teacherMaterialView) addSubview(m_teacherMaterialView);
    setNeedsLayout();
    return;
  }
  m_assignmentDataSource.reset();
  m_assignmentObjectID = data ? data->assignmentObjectID() : nullptr;
  const auto current = assignment();
  std::shared_ptr<EDMaterial> material;
  if (current && current->material()) {
    // Read again in the assignment's own context: a background save may have changed it.
    NSErrorPtr error;
    material = std::dynamic_pointer_cast<EDMaterial>(
        current->managedObjectContext()->existingObjectWithID(current->material()->objectID(), &error));
    if (!material) QV::logRecursively(error);
  }
  auto cellData = EDMaterialCellData::cellDataWithMaterial(material);
  if (material) {
    const QString type = material->materialType();
    const double assigned = current->assignedMediaDuration();
    if ((type == QLatin1String("audio") || type == QLatin1String("video")) && assigned > DBL_EPSILON)
      cellData->setNoteworthyMetadataInfo(QV::stringWithDuration(assigned));
  }
  const auto cell = materialCell();
  cell->setData(cellData);
  cell->setDelegate(std::static_pointer_cast<EDAssignmentWidgetDetail>(shared_from_this()));
  setNeedsLayout();
}

void EDAssignmentWidgetDetail::showMaterialInStore(const std::shared_ptr<EDMaterial> &material) {
  const auto cell = m_materialCell;
  if (!cell) return;
  const auto &thumb = cell->thumbnail();
  EDRootViewController::sharedInstance()->presentStoreViewForMaterialWithImageWithFrameFromView(
      material, thumb->image(), thumb->frame(), cell);
}

void EDAssignmentWidgetDetail::studentActionForWidgetMaterialTap() {
  const auto cell = studentMaterialCell();
  if (!cell || !cell->isEnabled()) return;
  const auto current = assignment();
  const auto material = cell->material();
  if (!current || !material) return;
  if (material->isViewable()) {
    // Opens audio, video and books at the assignment's marks.
    EDRootViewController::sharedInstance()->presentMaterialWithStartMarkWithEndMark(material, current->startMark(),
                                                                                     current->endMark());
  } else if (!material->isPodcastEpisode() && !material->storeURL().isNull()) {
    showMaterialInStore(material);
  } else if (material->isDownloadable() && material->canInitiateDownload()) {
    EDMaterialDownloader::sharedInstance()->addDownloadWithMaterial(material, false);
  }
}

void EDAssignmentWidgetDetail::materialCellDidTapInfoButton(EDMaterialCell *cell, UIButton *button) {
  const auto material = cell ? cell->material() : nullptr;
  const auto study = EDRootViewController::sharedInstance()->studyViewController();
  if (!material || !study) return;
  if (QVDeviceIsPadIdiom()) {
    study->presentInfoPopoverFromCellWithButton(std::static_pointer_cast<UIView>(cell->shared_from_this()),
                                                button ? std::static_pointer_cast<UIButton>(button->shared_from_this()) : nullptr);
  } else if (const auto &notebook = study->notebookViewController()) {
    notebook->presentInfoForMaterial(material);
  }
}

void EDAssignmentWidgetDetail::materialCellDidTapPlayPauseButton(EDMaterialCell *, UIButton *) {}

void EDAssignmentWidgetDetail::materialCellDidTapDownloadButton(EDMaterialCell *cell, UIButton *) {
  const auto material = cell ? cell->material() : nullptr;
  if (!material) return;
  const auto downloader = EDMaterialDownloader::sharedInstance();
  if (material->isPurchaseable())
    downloader->addPurchaseWithMaterial(material);
  else if (material->isDownloadable())
    downloader->addDownloadWithMaterial(material, false);
  else if (material->canShowInStore())
    showMaterialInStore(material);
}

void EDAssignmentWidgetDetail::materialCellDidTapCancelDownloadButton(EDMaterialCell *cell, UIButton *) {
  if (cell && cell->material()) EDMaterialDownloader::sharedInstance()->cancelDownloadForMaterial(cell->material());
}

void EDAssignmentWidgetDetail::layoutSubviews() {
  UIView::layoutSubviews();
  if (m_teacherMaterialView) m_teacherMaterialView->setFrame(CGRectMake(0, 0, bounds().size.width, 88));
  if (!m_materialCell) return;
  m_materialCell->setFrame(CGRectMake(0, 0, bounds().size.width, 88));
  // The panel shows no separator line.
  m_materialCell->setCustomSeparatorView(nullptr);
}
