/*
 * Checks that rule books kept as files named by their hash come back only while the bytes still
 * match the name. keep stores the canonical encoding and returns its hash; book takes that hash,
 * finds the file and decodes it. The tests overwrite kept files through AtomicFile to imitate
 * damage and mix-ups.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "Foundation/AtomicFile.h"
#include "Records/RuleProgram.h"
#include "Vault/FirewallBooks.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace firewall_books_tests {

// The rule and its time are fixed, so two books with the same text are equal and their hashes can
// be compared across calls and stores.
Seals::RuleBook sampleBook(const std::string& text) {
  Seals::RuleBook book;
  book.rules.push_back(AdoptedRule::make("cap", RuleSpec{RuleSpec::SizeCap{0, 50}}, Network::base(), "Cap / 50",
                                         Advice{}, 1'700'000'000));
  book.text = text;
  return book;
}

TEST(FirewallBooks, KeepAndFindByHash) {
  test::TempDir temp;
  // None of these nested folders exists yet, so keep has to create them.
  FirewallBooks books{temp / "deep/firewall/books"};
  Seals::RuleBook book = sampleBook("rule A\n");
  auto hash = books.keep(book);
  EXPECT_EQ(books.keep(book), hash);
  const auto file = temp / ("deep/firewall/books/" + FirewallBooks::hex(hash) + ".json");
  ASSERT_TRUE(std::filesystem::exists(file));
  // One entry after two keeps: the second added no file, and no temporary file stayed behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp / "deep/firewall/books"),
                          std::filesystem::directory_iterator{}),
            1);
  auto bytes = *AtomicFile::read(file);
  EXPECT_EQ(bytes, Seals::canonicalEncoder().encode(book));
  EXPECT_NE(bytes.find("Cap / 50"), std::string::npos);  // slashes unescaped
  EXPECT_EQ(books.book(hash), book);

  auto other = books.keep(sampleBook("rule B\n"));
  EXPECT_NE(other, hash);
  std::array<std::uint8_t, 32> absent{};
  EXPECT_FALSE(books.book(absent));
}

TEST(FirewallBooks, TamperedForeignOrUnreadableFilesGiveNothing) {
  test::TempDir temp;
  FirewallBooks books{temp.path()};
  auto hash = books.keep(sampleBook("rule A\n"));
  const auto file = temp / (FirewallBooks::hex(hash) + ".json");
  std::string bytes = *AtomicFile::read(file);

  std::string changed = bytes;
  // One flipped bit leaves the length alone, but the SHA-256 of the bytes no longer gives the
  // file's name.
  changed[changed.size() - 3] ^= 0x01;
  AtomicFile::write(file, changed);
  EXPECT_FALSE(books.book(hash));

  auto otherHash = books.keep(sampleBook("rule B\n"));
  // Rule B's bytes are a well-formed book, yet under rule A's name they must be refused: decoding
  // alone is not enough.
  AtomicFile::write(file, *AtomicFile::read(temp / (FirewallBooks::hex(otherHash) + ".json")));
  EXPECT_FALSE(books.book(hash));

  // Right bytes for the name, but no rule book inside.
  const std::string notABook = R"({"rules":5})";
  FirewallBooks plain{temp.path()};
  std::array<std::uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(notABook.data()), notABook.size(), digest.data());
  AtomicFile::write(temp / (FirewallBooks::hex(digest) + ".json"), notABook);
  EXPECT_FALSE(plain.book(digest));

  // Only a whole 32-byte hash names a file: none for ".json" or a longer name from the chain.
  AtomicFile::write(temp / ".json", notABook);
  EXPECT_FALSE(plain.book(std::vector<std::uint8_t>{}));
  std::vector<std::uint8_t> longer(digest.begin(), digest.end());
  longer.push_back(0);
  EXPECT_FALSE(plain.book(longer));
}

TEST(FirewallBooks, WithoutFolderHashesOnly) {
  FirewallBooks books{std::nullopt};
  auto hash = books.keep(sampleBook("rule A\n"));
  test::TempDir temp;
  // The hash depends on the book alone, so a store with a folder and one without agree on it.
  EXPECT_EQ(FirewallBooks{temp.path()}.keep(sampleBook("rule A\n")), hash);
  EXPECT_FALSE(books.book(hash));
  EXPECT_EQ(FirewallBooks::hex(std::vector<std::uint8_t>{0x00, 0xAB}), "00ab");
  EXPECT_EQ(FirewallBooks::hex(std::vector<std::uint8_t>{}), "");
}

}  // namespace firewall_books_tests
}  // namespace
}  // namespace qx
