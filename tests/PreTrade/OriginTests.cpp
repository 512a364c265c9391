/*
 * Checks how an Origin is built, named, written as JSON and compared. The constructor tidies the
 * label, turning an empty one into none and cutting a long one, while decoding leaves it alone, so
 * the two routes can give different values for the same input. Keys fold the label's case and
 * equality does not, so two unequal origins can share one key.
 */
#include "Records/Origin.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {
namespace {

TEST(Origin, InitialiserNormalisesTheLabel) {
  EXPECT_EQ(Origin(Origin::Kind::site, "h", "").label, std::nullopt);
  std::string long81(81, 'a');
  EXPECT_EQ(Origin(Origin::Kind::site, "h", long81).label, std::string(80, 'a'));
  // Characters as the user sees them: a letter with a combining accent counts once.
  std::string accented;
  // Each round adds one visible character of three bytes: the letter and a two-byte accent.
  // Keeping 80 of the 81 leaves 240 bytes; a cut at 80 bytes or code points would leave fewer.
  for (int i = 0; i < 81; ++i) accented += "e\xCC\x81";
  EXPECT_EQ(Origin(Origin::Kind::app, "a", accented).label->size(), 80u * 3);
}

TEST(Origin, KeysAndTitles) {
  Origin site(Origin::Kind::site, "h", "Alpha");
  EXPECT_EQ(site.key(), "site:h/alpha");
  EXPECT_EQ(site.title(), "h · Alpha");
  Origin bare(Origin::Kind::site, "h");
  EXPECT_EQ(bare.key(), "site:h");
  EXPECT_EQ(bare.title(), "h");
  Origin app(Origin::Kind::app, "a.b", "Term");
  EXPECT_EQ(app.key(), "app:a.b");
  EXPECT_EQ(app.title(), "Term");
  EXPECT_EQ(Origin(Origin::Kind::app, "a.b").title(), "a.b");
  // A chain origin's label reaches neither its key nor its title.
  Origin chain(Origin::Kind::chain, "gaveUp", "ignored");
  EXPECT_EQ(chain.key(), "chain:gaveUp");
  EXPECT_EQ(chain.title(), "Buys that didn't complete");
}

TEST(Origin, JsonForm) {
  EXPECT_EQ(nlohmann::json(Origin(Origin::Kind::site, "h", "Alpha")),
            nlohmann::json::parse(R"({"kind":"site","id":"h","label":"Alpha"})"));
  // Comparing the dumped text also shows that an absent label is left out, not written as null.
  EXPECT_EQ(nlohmann::json(Origin(Origin::Kind::chain, "gaveUp")).dump(), R"({"id":"gaveUp","kind":"chain"})");

  auto decoded = nlohmann::json::parse(R"({"kind":"site","id":"h","label":"","extra":1})").get<Origin>();
  EXPECT_EQ(decoded.label, "") << "decoding keeps the label as it stands";
  // The trailing slash keeps a present but empty label apart from an absent one, whose key is
  // "site:h".
  EXPECT_EQ(decoded.key(), "site:h/");
  EXPECT_EQ(nlohmann::json::parse(R"({"kind":"app","id":"x","label":null})").get<Origin>().label, std::nullopt);

  for (const char* bad : {R"({"kind":"web","id":"h"})", R"({"id":"h"})", R"({"kind":"app","id":3})",
                          R"({"kind":"app","id":"h","label":5})", R"(["app"])"}) {
    EXPECT_THROW(nlohmann::json::parse(bad).get<Origin>(), DecodingError) << bad;
  }
}

TEST(Origin, KindsReadOnlyTheirExactRawTextAndEqualOriginsHashAlike) {
  for (auto kind : {Origin::Kind::app, Origin::Kind::site, Origin::Kind::chain})
    EXPECT_EQ(originKindFromString(toString(kind)), kind);
  for (const char* other : {"App", "", "sites", " app"}) EXPECT_EQ(originKindFromString(other), std::nullopt) << other;

  const Origin a(Origin::Kind::site, "h", "Alpha");
  EXPECT_EQ(std::hash<Origin>{}(a), std::hash<Origin>{}(Origin(Origin::Kind::site, "h", "Alpha")));
  EXPECT_NE(a, Origin(Origin::Kind::site, "h", "alpha")) << "labels compare as written; only the key folds case";
  EXPECT_EQ(a.key(), Origin(Origin::Kind::site, "h", "ALPHA").key());
  EXPECT_NE(Origin(Origin::Kind::site, "h"), nlohmann::json::parse(R"({"kind":"site","id":"h","label":""})").get<Origin>())
      << "a decoded empty label is not an absent one";
}

}  // namespace
}  // namespace qx
