#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "Harness/ImageCheck.h"
#include "Harness/SurfaceRender.h"
#include "Records/RoundTrip.h"
#include "support/Fakes.h"

namespace qx::app::surfacelists {

// A trade on Base that lost 19 of its 100 dollars, closed at `closed` (none: still open).
inline RoundTrip surfaceTrip(Date opened, std::optional<Date> closed) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), "0x4ed4e862860bed51a9570b96d89af5e1b0efefed");
  trip.symbol = "DEGEN";
  trip.openedAt = opened;
  trip.closedAt = closed;
  trip.invested = 100;
  trip.costOfSold = closed ? 100 : 0;
  trip.proceeds = closed ? 81 : 0;
  return trip;
}

inline std::vector<std::string> names(const std::vector<SurfaceRender::Surface>& surfaces) {
  std::vector<std::string> list;
  for (const auto& surface : surfaces) list.push_back(surface.name);
  return list;
}

inline std::vector<std::string> joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Draws the surfaces into a temporary folder as the harness does and expects each to show
// something in both appearances, the two to differ and, with `sized`, a surface that gives its
// size to be imaged at it.
inline void expectDrawnInBothLooks(const std::vector<SurfaceRender::Surface>& surfaces, bool sized) {
  const ::qx::test::TempDir shots;
  SurfaceRender::draw(surfaces, shots.path(), std::nullopt, false);
  for (const auto& surface : surfaces) {
    QImage light, dark;
    for (const auto& [suffix, image] : {std::pair{"light", &light}, std::pair{"dark", &dark}}) {
      const auto file = shots.path() / (surface.name + "-" + suffix + ".png");
      *image = QImage(QString::fromStdString(file.string()));
      EXPECT_FALSE(imagecheck::blank(*image)) << file;
      if (sized && surface.size) { EXPECT_EQ(image->size(), surface.size->toSize()) << file; }
    }
    EXPECT_NE(light, dark) << surface.name;
  }
}

}  // namespace qx::app::surfacelists
