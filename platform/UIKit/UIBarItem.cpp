#include "UIBarItem.h"

#include <algorithm>

void UIBarChangeObservers::add(const std::weak_ptr<const void> &owner, Handler handler) {
  const void *key = owner.lock().get();
  if (!key) return;
  auto shared = std::make_shared<Handler>(std::move(handler));
  for (Entry &e : m_entries)
    if (e.key == key && !e.owner.expired()) {
      e.handler = std::move(shared);
      return;
    }
  m_entries.push_back({key, owner, std::move(shared)});
}

void UIBarChangeObservers::remove(const void *owner) {
  std::erase_if(m_entries, [owner](const Entry &e) { return e.key == owner || e.owner.expired(); });
}

void UIBarChangeObservers::notify(const QString &key, bool animated) const {
  std::erase_if(m_entries, [](const Entry &e) { return e.owner.expired(); });
  const std::vector<Entry> snapshot = m_entries;
  for (const Entry &e : snapshot) {
    const auto owner = e.owner.lock();
    if (!owner) continue;
    // Removed by an earlier handler of this round: skipped.
    const bool live =
        std::any_of(m_entries.begin(), m_entries.end(), [&e](const Entry &now) { return now.handler == e.handler; });
    if (live) (*e.handler)(key, animated);
  }
}

std::size_t UIBarChangeObservers::count() const {
  return std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return !e.owner.expired(); });
}

void UIBarItem::setEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  didChange(QStringLiteral("enabled"));
}

void UIBarItem::setTitle(const QString &title) {
  if (m_title == title) return;
  m_title = title;
  didChange(QStringLiteral("title"));
}

void UIBarItem::setImage(const UIImagePtr &image) {
  if (m_image == image) return;
  m_image = image;
  didChange(QStringLiteral("image"));
}

void UIBarItem::setLandscapeImagePhone(const UIImagePtr &image) {
  if (m_landscapeImagePhone == image) return;
  m_landscapeImagePhone = image;
  didChange(QStringLiteral("landscapeImagePhone"));
}

void UIBarItem::setImageInsets(const UIEdgeInsets &insets) {
  if (m_imageInsets == insets) return;
  m_imageInsets = insets;
  didChange(QStringLiteral("imageInsets"));
}

void UIBarItem::setTitleTextAttributesForState(const QVariantMap &attributes, UIControlState state) {
  if (attributes.isEmpty())
    m_titleAttributes.erase(state);
  else
    m_titleAttributes[state] = attributes;
  didChange(QStringLiteral("titleTextAttributes"));
}

QVariantMap UIBarItem::titleTextAttributesForState(UIControlState state) const {
  const auto it = m_titleAttributes.find(state);
  return it == m_titleAttributes.end() ? QVariantMap() : it->second;
}

QVariantMap UIBarItem::effectiveTitleTextAttributes(UIControlState state) const {
  QVariantMap out = titleTextAttributesForState(UIControlStateNormal);
  if (state != UIControlStateNormal) out.insert(titleTextAttributesForState(state));
  return out;
}
