#pragma once
// Colour spaces: device RGB and device grey are the ones drawing here knows.

#include <memory>

enum CGColorSpaceModel : int {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
  kCGColorSpaceModelPattern = 6,
};

class CGColorSpace {
public:
  explicit CGColorSpace(CGColorSpaceModel model) : m_model(model) {}
  CGColorSpaceModel model() const { return m_model; }
  // Colour components without alpha; a pattern has none.
  int numberOfComponents() const {
    return m_model == kCGColorSpaceModelRGB ? 3 : m_model == kCGColorSpaceModelPattern ? 0 : 1;
  }

private:
  CGColorSpaceModel m_model;
};

using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
// The space of pattern colours (of coloured patterns: no base space).
CGColorSpaceRef CGColorSpaceCreatePattern();
// The device space of a model; null for unknown.
CGColorSpaceRef CGColorSpaceForModel(CGColorSpaceModel model);
inline CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef &space) {
  return space ? space->model() : kCGColorSpaceModelUnknown;
}
inline size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef &space) {
  return space ? size_t(space->numberOfComponents()) : 0;
}
