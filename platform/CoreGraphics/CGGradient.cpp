#include "CGGradient.h"

namespace {

CGGradientRef makeGradient(const std::vector<CGColorRef> &colors, const std::vector<double> &locations) {
  if (colors.empty() || (!locations.empty() && locations.size() != colors.size())) return nullptr;
  QGradientStops stops;
  for (size_t i = 0; i < colors.size(); ++i) {
    if (!colors[i]) return nullptr;
    const double at = locations.empty() ? (colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1))
                                        : std::clamp(locations[i], 0.0, 1.0);
    stops.append({at, colors[i]->toQColor()});
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
  return std::make_shared<CGGradient>(std::move(stops));
}

} // namespace

CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef &space, const std::vector<double> &components,
                                                  const std::vector<double> &locations, size_t count) {
  if (!space) return nullptr;
  const size_t per = size_t(space->numberOfComponents() + 1);
  if (count == 0 || components.size() != per * count) return nullptr;
  std::vector<CGColorRef> colors;
  for (size_t i = 0; i < count; ++i) {
    colors.push_back(CGColorCreate(space, std::vector<double>(components.begin() + qsizetype(i * per),
                                                              components.begin() + qsizetype((i + 1) * per))));
  }
  return makeGradient(colors, locations);
}

CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef &, const std::vector<CGColorRef> &colors,
                                         const std::vector<double> &locations) {
  return makeGradient(colors, locations);
}
