#pragma once
// What a preview shows: a file URL and an optional title (the file's name when there is none).

#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class QLPreviewItem {
public:
  virtual ~QLPreviewItem() = default;
  virtual NSURL previewItemURL() const = 0;
  virtual QString previewItemTitle() const { return {}; }
};
using QLPreviewItemPtr = std::shared_ptr<QLPreviewItem>;

// A plain item over a URL and a title.
class QLURLPreviewItem : public QLPreviewItem {
public:
  explicit QLURLPreviewItem(NSURL url, QString title = {}) : m_url(std::move(url)), m_title(std::move(title)) {}
  NSURL previewItemURL() const override { return m_url; }
  QString previewItemTitle() const override { return m_title; }

private:
  NSURL m_url;
  QString m_title;
};
