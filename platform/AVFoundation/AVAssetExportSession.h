#pragma once
// An export of an asset to a file in a preset. Only the type and its settings exist here: this
// platform exports nothing, and no caller starts an export.

#include "AVFoundation/AVAsset.h"
#include "Foundation/NSURL.h"

#include <QString>

#include <memory>

class AVAssetExportSession {
public:
  AVAssetExportSession(AVAssetPtr asset, QString presetName)
      : m_asset(std::move(asset)), m_presetName(std::move(presetName)) {}

  const AVAssetPtr &asset() const { return m_asset; }
  const QString &presetName() const { return m_presetName; }
  const NSURL &outputURL() const { return m_outputURL; }
  void setOutputURL(const NSURL &url) { m_outputURL = url; }
  const QString &outputFileType() const { return m_outputFileType; }
  void setOutputFileType(const QString &type) { m_outputFileType = type; }

private:
  AVAssetPtr m_asset;
  QString m_presetName;
  NSURL m_outputURL;
  QString m_outputFileType;
};

using AVAssetExportSessionPtr = std::shared_ptr<AVAssetExportSession>;
