#include "UITableViewCellAccessibilityElement.h"

#include "UITableViewCell.h"

namespace {

// Parts with these traits are acted on by themselves, so the row lets the reader reach them.
constexpr UIAccessibilityTraits kActionTraits = UIAccessibilityTraitButton | UIAccessibilityTraitLink |
                                                UIAccessibilityTraitAdjustable | UIAccessibilityTraitSearchField;

} // namespace

UITableViewCellAccessibilityElement::UITableViewCellAccessibilityElement(const std::shared_ptr<UITableViewCell> &cell)
    : UIAccessibilityElement(nullptr), m_cell(cell) {}

UITableViewCellAccessibilityElement::~UITableViewCellAccessibilityElement() = default;

std::vector<UIAccessibilityPtr> UITableViewCellAccessibilityElement::separateParts() const {
  const auto cell = tableViewCell();
  if (!cell || cell->isAccessibilityElement()) return {};
  auto parts = cell->_accessibilityChildren();
  const bool separate = std::any_of(parts.begin(), parts.end(), [](const UIAccessibilityPtr &part) {
    return !dynamic_cast<UIView *>(part.get()) || (part->accessibilityTraits() & kActionTraits);
  });
  return separate ? parts : std::vector<UIAccessibilityPtr>{};
}

bool UITableViewCellAccessibilityElement::ownIsAccessibilityElement() const {
  if (const auto &set = accessibilitySettings().isElement) return *set;
  return tableViewCell() && separateParts().empty();
}

#define AX_FROM_CELL(Type, own, getter, fallback)                                                                      \
  Type UITableViewCellAccessibilityElement::own() const {                                                              \
    const auto cell = tableViewCell();                                                                                 \
    return cell ? cell->getter() : fallback;                                                                           \
  }
AX_FROM_CELL(QString, ownAccessibilityLabel, accessibilityLabel, QString())
AX_FROM_CELL(QString, ownAccessibilityHint, accessibilityHint, QString())
AX_FROM_CELL(QString, ownAccessibilityValue, accessibilityValue, QString())
AX_FROM_CELL(UIAccessibilityTraits, ownAccessibilityTraits, accessibilityTraits, UIAccessibilityTraitNone)
AX_FROM_CELL(CGRect, ownAccessibilityFrame, accessibilityFrame, CGRectZero)
AX_FROM_CELL(CGPoint, ownAccessibilityActivationPoint, accessibilityActivationPoint, CGPointZero)
AX_FROM_CELL(QString, ownAccessibilityIdentifier, accessibilityIdentifier, QString())
AX_FROM_CELL(UIAccessibilityPtr, ownAccessibilityContainer, accessibilityContainer, nullptr)
#undef AX_FROM_CELL

bool UITableViewCellAccessibilityElement::ownAccessibilityActivate() {
  const auto cell = tableViewCell();
  return cell && cell->accessibilityActivate();
}

bool UITableViewCellAccessibilityElement::ownAccessibilityScrollToVisible() {
  const auto cell = tableViewCell();
  return cell && cell->accessibilityScrollToVisible();
}

std::vector<UIAccessibilityPtr> UITableViewCellAccessibilityElement::ownAccessibilityElements() const {
  if (const auto &set = accessibilitySettings().elements) return *set;
  auto parts = separateParts();
  // Parts that are not views learn the row's element as their container (views keep their
  // superviews).
  const UIAccessibilityPtr me = std::const_pointer_cast<UITableViewCellAccessibilityElement>(
      std::static_pointer_cast<const UITableViewCellAccessibilityElement>(shared_from_this()));
  for (const auto &part : parts)
    if (!dynamic_cast<UIView *>(part.get())) part->setAccessibilityContainer(me);
  return parts;
}
