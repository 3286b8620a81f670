#pragma once
// What the two store lists (the search and the list of one kind) do alike with a hit: the row's
// texts and marks, its artwork, whether the teacher already has the item, adding it to the open
// course or the teacher's library, and the store's product sheet. The row's cell is the teacher
// material cell in store mode, reached through EDStoreHitCell.

#include "Teacher/EDStoreSearchMaterial.h"
#include "Teacher/LMRMaterial.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

// The filled row of one hit.
struct EDStoreHitRow {
  QString title, subtitle;
  QString viewInStore; // empty for a hit without an identifier: no product sheet to show
  QString price;
  QString size;    // the collection name, for the kinds that show one
  QString reviews; // "(count)" or "No Customer Ratings", with ratings
  UIImagePtr ratingImage;
  UIImagePtr thumbnail; // the kind's default until the artwork arrives
  bool isAddedToCourse = false;
  bool isShowingRating = false;
  bool isLumoraContent = false;
};

// How the artwork (or the default thumbnail in its place) is put in.
struct EDStoreHitArtwork {
  UIImagePtr image;
  bool isDefaultThumbnail = true;
  CGFloat cornerRadius = 0; // software: rounded and clipped
  CGFloat borderWidth = 0;  // others with artwork: one device pixel, black at 0.25
  UIColorPtr borderColor;
};

class EDStoreHitCell;

class EDStoreHitCellDelegate {
public:
  virtual ~EDStoreHitCellDelegate() = default;
  virtual void didTapAddStoreItem(const std::shared_ptr<EDStoreHitCell> &cell) = 0;
  virtual void didTapViewInWareloft(const std::shared_ptr<EDStoreHitCell> &cell) = 0;
};

// A row of a store list. The teacher material cell is one in its store mode; its maker is
// registered by the materials screens' installer.
class EDStoreHitCell : public UITableViewCell {
public:
  using UITableViewCell::UITableViewCell;
  using Maker = std::function<std::shared_ptr<EDStoreHitCell>(const QString &reuseIdentifier)>;
  static void setMaker(Maker maker);
  // Null (logged once) while no cell is registered.
  static std::shared_ptr<EDStoreHitCell> make(const QString &reuseIdentifier);

  // Texts, marks and the thumbnail of the row; lays the cell out again.
  virtual void showRow(const EDStoreHitRow &row) = 0;
  // "Added" (no more touches) or "Add"; lays the cell out again.
  virtual void showAddedToCourse(bool added) = 0;
  virtual void showArtwork(const EDStoreHitArtwork &artwork) = 0;

  // The hit the row shows now: artwork for another is not put in.
  const EDStoreSearchMaterialMetadataPtr &hit() const { return m_hit; }
  void setHit(const EDStoreSearchMaterialMetadataPtr &hit) { m_hit = hit; }
  // The store list the row reports its Add and "View in store" taps to.
  std::shared_ptr<EDStoreHitCellDelegate> hitDelegate() const { return m_delegate.lock(); }
  void setHitDelegate(const std::weak_ptr<EDStoreHitCellDelegate> &delegate) { m_delegate = delegate; }

private:
  EDStoreSearchMaterialMetadataPtr m_hit;
  std::weak_ptr<EDStoreHitCellDelegate> m_delegate;
};

namespace EDStoreHitRows {

inline constexpr CGFloat kRowHeight = 98;

// At least one material's contentReference is the text, compared as text.
bool lookupMaterialByID(const QList<LMRMaterialPtr> &teacherMaterials, const QString &identifier);
// The row of a hit of the group. A hit the teacher already has is marked added (for good).
EDStoreHitRow rowForHit(const EDStoreSearchMaterialMetadataPtr &hit, const EDStoreSearchMaterialPtr &group,
                        const QList<LMRMaterialPtr> &teacherMaterials);
EDStoreHitArtwork artworkForHit(const UIImagePtr &image, const EDStoreSearchMaterialMetadata &hit);

// Adds the hit to the open course, or without one to the teacher's library, and posts the material
// notification of the outcome. `failed` runs on the main thread when nothing was added.
void addHit(const EDStoreSearchMaterialMetadataPtr &hit, std::function<void()> failed);

// The store's product sheet for an item over a screen, registered by the materials screens. It
// answers the viewer that shows the sheet (null while none is registered): the screen keeps it
// while the sheet is up, as the sheet's Done reports to it.
using StoreSheetPresenter = std::function<std::shared_ptr<void>(std::uint64_t tarvidID, const UIViewControllerPtr &over)>;
void setStoreSheetPresenter(StoreSheetPresenter presenter);
std::shared_ptr<void> presentStoreSheet(std::uint64_t tarvidID, const UIViewControllerPtr &over);

} // namespace EDStoreHitRows
