// A double of the accessibility utilities the library's overlays call, for testing the overlays
// as their callers: texts of the library's table, tags and storage as associated objects, the
// descendant and container walks. The utilities' own tests cover the real ones.

#include "Accessibility/QVLibraryOverlaySupport.h"

#include "UIKit/UIAccessibilityElement.h"
#include "UIKit/UIView.h"

#include <QHash>

#include <cmath>

namespace {

// The addresses of these two serve as association keys, so they must remain separate objects.
// Their values are not read.
const char kIdentification = 0, kParentPopover = 0;

// Built on the first call and shared afterwards. The %@ marks are returned as they are, for the
// caller to fill in. The overlay tests compare against these exact words.
const QHash<QString, QString> &texts() {
  static const QHash<QString, QString> table = {
      {"annotation", "Note"},
      {"create.annotation", "Add note"},
      {"delete.annotation", "Delete highlight"},
      {"download.progress.label", "Download progress"},
      {"edit.annotation", "Edit note"},
      {"finished.moving.book", "Moved to row %@, column %@"},
      {"highlight.color.blue", "Blue highlight"},
      {"highlight.color.green", "Green highlight"},
      {"highlight.color.pink", "Pink highlight"},
      {"highlight.color.yellow", "Yellow highlight"},
      {"highlight.colors", "Highlight colours"},
      {"highlight.underline", "Underline"},
      {"note.textarea.dismiss.region", "Close note"},
      {"note.textarea.dismiss.region.hint", "Double-tap to close the note editor"},
      {"show.next.items.menu.button", "More options"},
      {"skip.back.button", "Skip back %@ seconds"},
      {"started.moving.book", "Moving %@"},
      {"tap.to.resume.hint", "Double-tap to resume the download"},
      {"tap.to.resume.pause", "Double-tap to pause the download"},
  };
  return table;
}

// Speaks for the label by asking it again at each query, so a changed text or frame shows at once.
// The weak reference does not keep the label alive; without a label the element has no text and a
// zero frame.
class MoreLabelElement : public UIAccessibilityElement {
public:
  MoreLabelElement(const UIAccessibilityPtr &container, const std::shared_ptr<UIView> &label)
      : UIAccessibilityElement(container), delegate(label) {}
  std::weak_ptr<UIView> delegate;

protected:
  QString ownAccessibilityLabel() const override {
    const auto label = delegate.lock();
    return label ? label->accessibilityLabel() : QString();
  }
  CGRect ownAccessibilityFrame() const override {
    const auto label = delegate.lock();
    return label ? label->accessibilityFrame() : CGRectZero;
  }
};

} // namespace

namespace QV::accessibility {

// An unknown key gives a null string, not the key itself.
QString localizedString(const char *key) { return texts().value(QString::fromUtf8(key)); }
QString identification(const NSObject &object) { return object.associatedObject(&kIdentification).toString(); }
// An empty tag removes the entry, so an object whose tag was cleared is the same as one never
// tagged, and identification() returns an empty string for both.
void setIdentification(NSObject &object, const QString &tag) {
  object.setAssociatedObject(&kIdentification, tag.isEmpty() ? QVariant() : QVariant(tag));
}
QVariant storedValue(const NSObject &object, const QString &key) { return object.associatedObjectForKeyHash(key); }
void storeValue(NSObject &object, const QString &key, const QVariant &value) {
  object.setAssociatedObjectForKeyHash(key, value);
}
NSObjectPtr parentAnnotationPopover(const UIView &view) {
  return NSObjectFromVariant<NSObject>(view.associatedObject(&kParentPopover));
}
void setParentAnnotationPopover(UIView &view, const NSObjectPtr &popover) {
  // Unretained, so the view never prolongs the popover's life.
  view.setAssociatedObject(&kParentPopover, NSObjectVariant(popover), NSAssociationPolicy::Unretained);
}
// Searches depth first in reading order, the root included, and returns the first node that is an
// element. A null root gives null.
UIAccessibilityPtr unignoredDescendant(const std::shared_ptr<UIView> &root) {
  std::vector<UIAccessibilityPtr> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const UIAccessibilityPtr node = stack.back();
    stack.pop_back();
    if (node->isAccessibilityElement()) return node;
    const NSInteger count = node->accessibilityElementCount();
    // A container that offers elements is searched through those alone. With a count of zero or
    // NSNotFound, a view's subviews are searched instead.
    if (count >= 1 && count != NSNotFound) {
      // Pushed from last to first because the stack hands back the newest entry: for children A
      // and B, A is popped first.
      for (NSInteger i = count - 1; i >= 0; --i)
        if (auto element = node->accessibilityElementAtIndex(i)) stack.push_back(element);
    } else if (const auto *view = dynamic_cast<const UIView *>(node.get())) {
      const auto subviews = view->subviews();
      for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        stack.push_back(*it);
    }
  }
  return nullptr;
}
// Starts at the container, so the object's own class does not count. The limit of 256 steps ends
// the walk should the containers form a loop.
bool ancestorIsKindOf(const NSObject &object, const QString &className) {
  auto container = NSObjectFromVariant<NSObject>(object.valueForKey(QStringLiteral("accessibilityContainer")));
  for (int depth = 0; container && depth < 256; ++depth) {
    if (container->isKindOfClassNamed(className)) return true;
    container = NSObjectFromVariant<NSObject>(container->valueForKey(QStringLiteral("accessibilityContainer")));
  }
  return false;
}
// Rounds to the nearest whole number, halves away from zero: 0.25 gives "25%" and 0.125 gives
// "13%". The second argument is ignored.
QString percentString(float value, int) { return QStringLiteral("%1%").arg(std::lround(value * 100)); }
// The label is passed twice, as the element's container and as the source of its text and frame.
UIAccessibilityPtr makeMoreLabelElement(const std::shared_ptr<UIView> &label) {
  return std::make_shared<MoreLabelElement>(label, label);
}
// Cuts the element off from its label, after which it reports no text and a zero frame. Elements
// of another type are left alone.
void clearMoreLabelElementDelegate(NSObject &element) {
  if (auto *more = dynamic_cast<MoreLabelElement *>(&element)) more->delegate.reset();
}

} // namespace QV::accessibility
