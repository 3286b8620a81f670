#include "Controllers/Teacher/Posts/EDTeacherPostsScreens.h"

#include "Controllers/Posts/EDAssignmentWidgetDetail.h"
#include "Controllers/Teacher/EDTeacherAssignment.h"
#include "Controllers/Teacher/Posts/EDTeacherMaterialView.h"
#include "Teacher/LMRMaterial.h"

void EDTeacherPostsScreens::install() {
  EDAssignmentWidgetDetail::setTeacherMaterialViewMaker([](const EDAssignmentDataSourcePtr &assignment) -> UIViewPtr {
    const auto teacher = std::dynamic_pointer_cast<EDTeacherAssignment>(assignment);
    const auto material = teacher ? teacher->material() : nullptr;
    if (!material) return nullptr;
    auto row = EDTeacherMaterialView::make();
    row->setTitle(material->name());
    row->setSubtitle(material->size());
    row->setAuthor(material->artistName());
    row->setMediaType(material->mediaType());
    row->setThumbnailUrlWithMediaTypeAndDefaultImage(material->thumbnailUrl(), material->mediaType(),
                                                     material->defaultThumbnail());
    return row;
  });
}
