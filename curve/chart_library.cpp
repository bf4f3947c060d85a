/*
 * Tells the chart format from the end of a path, with no value for an unknown extension.
 */
#include "curve/chart_library.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace dorka::curve {

namespace {

bool endsWithLowercase(const std::string& path, std::string_view extension) {
  // The length is tested first, or the start of the comparison would lie before the beginning of a
  // short path.
  return path.size() >= extension.size() &&
         std::equal(
             extension.begin(), extension.end(), path.end() - extension.size(),
             [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::optional<ChartFormat> chartFormatFor(const std::string& path) {
  if (endsWithLowercase(path, ".svg")) return ChartFormat::Svg;
  if (endsWithLowercase(path, ".png")) return ChartFormat::Png;
  return std::nullopt;
}

}  // namespace dorka::curve
