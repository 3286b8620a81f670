#pragma once
// What the document preview is given when a document or image material opens: the local file and
// the title to show above it.

#include "Foundation/NSURL.h"
#include "QuickLook/QLPreviewItem.h"

#include <QString>

#include <memory>

class EDQuickLookItem : public QLPreviewItem {
public:
  EDQuickLookItem(QString title, NSURL url) : m_title(std::move(title)), m_url(std::move(url)) {}

  const QString &title() const { return m_title; }
  void setTitle(const QString &title) { m_title = title; }
  const NSURL &url() const { return m_url; }
  void setUrl(const NSURL &url) { m_url = url; }

  NSURL previewItemURL() const override { return m_url; }
  QString previewItemTitle() const override { return m_title; }

  // "<EDQuickLookItem: address> Title: title URL: url"
  QString description() const;

private:
  QString m_title;
  NSURL m_url;
};
using EDQuickLookItemPtr = std::shared_ptr<EDQuickLookItem>;
