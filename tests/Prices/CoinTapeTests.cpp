/*
 * Pins down the byte format of a coin tape and the rules of its series. A tape encodes to a
 * payload, with little-endian fixed fields for each coin followed by varint time steps and price
 * steps, and file() wraps that payload in LZFSE; the tests go this way in both directions and then
 * damage payloads to see them refused. Prices are kept as whole steps of 0.0001 in the natural
 * logarithm, so a decoded price is close to the original, while encoding it again gives the same
 * bytes. The series tests cover the look-up by time and append, which thins out small moves.
 */
#include "Prices/CoinTape.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/LZFSE.h"

namespace qx {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Sample = CoinTape::Sample;

// Spaces and bars only group the bytes for the reader and are dropped. Digits are taken in pairs,
// so an odd last digit would be ignored.
Bytes fromHex(std::string hex) {
  Bytes out;
  std::string digits;
  for (char c : hex) {
    if (c != ' ' && c != '|') digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The same tape as workedPayload writes out by hand. Change one and the other has to follow.
CoinTape workedExample() {
  CoinTape::Series series;
  series.times = {1'700'000'000, 1'700'003'600};
  series.prices = {2.0f, 2.5f};
  series.checked = 1'700'007'200;
  series.phase = 6;
  series.next = 42;
  series.latest = {1'700'003'600, 2.5};
  CoinTape tape;
  tape.coins["coingecko:bitcoin"] = series;
  return tape;
}

Bytes workedPayload() {
  Bytes key = {'c', 'o', 'i', 'n', 'g', 'e', 'c', 'k', 'o', ':', 'b', 'i', 't', 'c', 'o', 'i', 'n'};
  // Magic, version 1, one coin, and a key length of 17 (hex 11), with the numbers low byte first.
  Bytes head = fromHex("56 4e 43 50 | 01 00 | 01 00 | 11 00");
  // The fixed fields are checked, phase, next, latest time, latest price and the sample count. The
  // times are 1,700,000,000 and a step of 3,600 (90 1c is 16 + 28 x 128). Price steps are zigzag
  // coded: a6 6c is 13,862, so 6,931, which is ln 2 / 0.0001 rounded; f0 22 adds 2,232 to reach
  // 9,163 for 2.5.
  Bytes tail = fromHex(
      "20 0d 54 65 | 06 00 | 2a 00 00 00 00 00 00 00 | 10 ff 53 65 | 00 00 00 00 00 00 04 40 | 02 00 00 00 | "
      "80 e2 cf aa 06 | 90 1c | a6 6c | f0 22");
  head.insert(head.end(), key.begin(), key.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(CoinTapeFile, WorkedExampleEncodesByteExactAndReadsBackTheStatedFloats) {
  const Bytes payload = workedPayload();
  ASSERT_EQ(payload.size(), 68u);
  EXPECT_EQ(workedExample().payload(), payload);

  const CoinTape decoded = CoinTape::fromPayload(payload);
  const CoinTape::Series& series = decoded.coins.at("coingecko:bitcoin");
  EXPECT_EQ(series.times, (std::vector<std::uint32_t>{1'700'000'000, 1'700'003'600}));
  EXPECT_EQ(series.prices[0], static_cast<float>(std::exp(6931 * 0.0001)));
  EXPECT_NEAR(series.prices[0], 1.9999056, 1e-7);
  EXPECT_NEAR(series.prices[1], 2.5000231, 1e-7);
  EXPECT_EQ(series.checked, 1'700'007'200u);
  EXPECT_EQ(series.phase, 6);
  EXPECT_EQ(series.next, 42u);
  // The latest price is stored as a full double, so it comes back as exactly 2.5 while the stored
  // sample reads 2.5000231.
  EXPECT_EQ(series.latest, (CoinTape::Latest{1'700'003'600, 2.5}));

  // The file is that payload in an LZFSE stream; the decoded tape encodes to it again.
  EXPECT_EQ(CoinTape::fromFile(workedExample().file()), decoded);
  EXPECT_EQ(LZFSE::decode(workedExample().file()), payload);
  EXPECT_EQ(decoded.payload(), payload);
}

TEST(CoinTapeFile, PayloadsThatDoNotDecode) {
  const Bytes good = workedPayload();
  // Works on a fresh copy for each case, so a payload carries just the one fault its name tells
  // of.
  auto edited = [&](auto edit) {
    Bytes copy = good;
    edit(copy);
    return copy;
  };
  const std::size_t afterKey = 10 + 17;  // magic, version, count, key length, key
  // The 30 bytes are checked 4, phase 2, next 8, latest time 4, latest price 8 and sample count 4.
  // A new fixed field would move this offset and those used in the cases below.
  const std::size_t samples = afterKey + 30;  // the first time varint
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"short magic", fromHex("56 4e 43")},
      {"other magic", edited([](Bytes& b) { b[0] = 'X'; })},
      {"no version", fromHex("56 4e 43 50 01")},
      {"version 2", edited([](Bytes& b) { b[4] = 2; })},
      {"one byte of coin count", fromHex("56 4e 43 50 01 00 01")},
      {"key cut short", Bytes(good.begin(), good.begin() + 20)},
      {"key not UTF-8", edited([](Bytes& b) { b[12] = 0xff; })},
      {"fixed fields cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(afterKey + 10))},
      {"varint cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(samples + 3))},
      {"one trailing byte", edited([](Bytes& b) { b.push_back(0); })},
      {"latest price not a number", edited([&](Bytes& b) {
         const double nan = std::numeric_limits<double>::quiet_NaN();
         std::memcpy(b.data() + afterKey + 18, &nan, 8);
       })},
      {"more samples than bytes", edited([&](Bytes& b) { b[afterKey + 26] = 0xff; b[afterKey + 27] = 0xff; })},
  };
  for (const auto& [name, payload] : cases) EXPECT_THROW(CoinTape::fromPayload(payload), CoinTape::FileError) << name;

  // A payload that ends right after the version is an empty tape.
  EXPECT_EQ(CoinTape::fromPayload(fromHex("56 4e 43 50 01 00")), CoinTape{});
}

/// A one-coin payload with the given sample varints (times, then price steps).
Bytes oneCoin(std::uint32_t count, const Bytes& varints) {
  // Magic, version 1, one coin, key length 1. With the fixed fields zero, only the samples can
  // make the decoding fail.
  Bytes payload = fromHex("56 4e 43 50 01 00 01 00 01 00");
  payload.push_back('k');
  payload.insert(payload.end(), 4 + 2 + 8 + 4 + 8, 0);  // checked, phase, next, latest
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
  payload.insert(payload.end(), varints.begin(), varints.end());
  return payload;
}

TEST(CoinTapeFile, VarintsTimesAndPricesAtTheirLimits) {
  // A value written in the full ten bytes still reads; an eleventh byte fails.
  const Bytes tenBytes = {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  Bytes ok = tenBytes;
  // The extra zero is the price step: step 0 is a logarithm of 0, a price of 1.
  ok.push_back(0x00);
  EXPECT_EQ(CoinTape::fromPayload(oneCoin(1, ok)).coins.at("k").times, std::vector<std::uint32_t>{1});
  Bytes eleven = {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00};
  EXPECT_THROW(CoinTape::fromPayload(oneCoin(1, eleven)), CoinTape::FileError);

  // Times: 4,294,967,295 is the last that fits; one more fails.
  EXPECT_EQ(CoinTape::fromPayload(oneCoin(2, {0xfe, 0xff, 0xff, 0xff, 0x0f, 0x01, 0x00, 0x00})).coins.at("k").times.back(),
            4'294'967'295u);
  EXPECT_THROW(CoinTape::fromPayload(oneCoin(2, {0xff, 0xff, 0xff, 0xff, 0x0f, 0x01, 0x00, 0x00})), CoinTape::FileError);

  // A price step so large that the price is no longer a finite float is refused.
  const Bytes hugeStep = {0x80, 0x80, 0x80, 0x02};  // zigzag 2^22: q = 2^21, exp(209.7)
  // The leading zero is the time, so the large step is read as the price.
  Bytes steps = {0x00};
  steps.insert(steps.end(), hugeStep.begin(), hugeStep.end());
  EXPECT_THROW(CoinTape::fromPayload(oneCoin(1, steps)), CoinTape::FileError);
}

TEST(CoinTapeFile, RoundTripKeepsEverythingButPriceQuantisation) {
  CoinTape tape;
  CoinTape::Series& btc = tape.coins["coingecko:bitcoin"];
  std::vector<Sample> samples;
  double price = 43'000;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    price *= 1 + 0.004 * std::sin(i * 0.7);
    // The remainder makes the gaps uneven, yet they stay positive: the smallest is 3,600 - 6
    // seconds.
    samples.push_back({1'700'000'000 + i * 3600 + (i % 7), price});
  }
  btc.append(samples, CoinTape::band);
  btc.checked = 1'707'300'000;
  btc.phase = 7;
  // The largest 64-bit value, so a byte lost in the coding would show.
  btc.next = 18'446'744'073'709'551'615ull;
  // btc is used again after this insert, so coins has to be a container whose references survive
  // one, as those of std::map do.
  CoinTape::Series& empty = tape.coins["coingecko:solana"];
  empty.checked = 5;
  empty.phase = 2;
  empty.next = 9;
  // A coin without samples may still have a latest price, and both parts must come back.
  empty.latest = {4, 101.25};

  const CoinTape back = CoinTape::fromFile(tape.file());
  ASSERT_EQ(back.coins.size(), 2u);
  const auto& b = back.coins.at("coingecko:bitcoin");
  EXPECT_EQ(b.times, btc.times);
  EXPECT_EQ(b.checked, btc.checked);
  EXPECT_EQ(b.phase, btc.phase);
  EXPECT_EQ(b.next, btc.next);
  EXPECT_EQ(b.latest, btc.latest);
  ASSERT_EQ(b.prices.size(), btc.prices.size());
  for (std::size_t i = 0; i < b.prices.size(); ++i) EXPECT_NEAR(b.prices[i] / btc.prices[i], 1.0, 0.000051) << i;  // half a step, plus float rounding
  EXPECT_EQ(back.coins.at("coingecko:solana"), empty);
  EXPECT_EQ(back.payload(), CoinTape::fromPayload(back.payload()).payload());

  // The file really is compressed, and a stream that does not decompress fails as such.
  EXPECT_LT(tape.file().size(), tape.payload().size());
  // Decompression runs before the payload is looked at, so the caller gets LZFSE::Error here and
  // not CoinTape::FileError.
  EXPECT_THROW(CoinTape::fromFile(Bytes{'b', 'v', 'x', '?'}), LZFSE::Error);
}

TEST(CoinTapeFile, AKeyGivenTwiceKeepsTheLaterRecord) {
  Bytes payload = fromHex("56 4e 43 50 01 00 02 00");
  for (std::uint8_t checked : {1, 2}) {
    // Key length 1, the key, and checked in four bytes; the zeros that follow fill the other fixed
    // fields, including a sample count of 0.
    payload.insert(payload.end(), {0x01, 0x00, 'k', checked, 0, 0, 0});
    payload.insert(payload.end(), 2 + 8 + 4 + 8 + 4, 0);
  }
  EXPECT_EQ(CoinTape::fromPayload(payload).coins.at("k").checked, 2u);
}

TEST(CoinTapeFile, EncodingRefusesATapeThatWouldNotReadBack) {
  CoinTape tape;
  // Each step mends the fault before it, so one reason for refusal is left at a time: times that
  // fall, then an infinite price, then a latest price that is not a number.
  tape.coins["a"].times = {10, 5};
  tape.coins["a"].prices = {1, 1};
  EXPECT_THROW(tape.payload(), std::invalid_argument);
  tape.coins["a"].times = {5, 10};
  tape.coins["a"].prices = {1, std::numeric_limits<float>::infinity()};
  EXPECT_THROW(tape.payload(), std::invalid_argument);
  tape.coins["a"].prices = {1, 2};
  tape.coins["a"].latest = {10, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_THROW(tape.file(), std::invalid_argument);
}

TEST(CoinTapeSeries, PriceIsTheLastStoredAtOrBefore) {
  CoinTape::Series series;
  EXPECT_FALSE(series.price(100));
  // Two samples share time 200. The look-up must give the later of them, 3, and a time before the
  // first sample has no price.
  series.times = {100, 200, 200, 300};
  series.prices = {1, 2, 3, 4};
  EXPECT_FALSE(series.price(99));
  EXPECT_EQ(series.price(100), 1.0);
  EXPECT_EQ(series.price(199), 1.0);
  EXPECT_EQ(series.price(200), 3.0);
  EXPECT_EQ(series.price(4'000'000'000u), 4.0);
}

TEST(CoinTapeSeries, AppendKeepsMovesOfAtLeastTheBand) {
  CoinTape::Series series;
  // A move is measured from the last stored price, not the last seen one. 100.1 is dropped, and
  // 100.25 is 0.25 percent above 100 and kept; measured from 100.1 it would be about 0.15 percent,
  // a size the falling case drops.
  const std::vector<Sample> rising = {{10, 100}, {20, 100.1}, {30, 100.25}};
  series.append(rising, CoinTape::band);
  EXPECT_EQ(series.times, (std::vector<std::uint32_t>{10, 30}));
  EXPECT_EQ(series.prices, (std::vector<float>{100, 100.25f}));
  EXPECT_EQ(series.latest, (CoinTape::Latest{30, 100.25}));

  CoinTape::Series quiet;
  const std::vector<Sample> falling = {{10, 100}, {20, 99.85}};
  quiet.append(falling, CoinTape::band);
  EXPECT_EQ(quiet.prices, std::vector<float>{100});
  // latest follows the newest sample even when the series does not store it.
  EXPECT_EQ(quiet.latest, (CoinTape::Latest{20, 99.85}));

  // Prices that are not a finite number above zero, or leave the float range, change nothing.
  const CoinTape::Series before = quiet;
  // 1e300 overflows a float and 1e-300 becomes 0 in one, so both fail although they are finite
  // doubles above zero. Not even latest may move.
  const std::vector<Sample> bad = {{40, 0}, {41, -3}, {42, std::numeric_limits<double>::quiet_NaN()},
                                   {43, std::numeric_limits<double>::infinity()}, {44, 1e300}, {45, 1e-300}};
  quiet.append(bad, CoinTape::band);
  EXPECT_EQ(quiet, before);
}

TEST(CoinTapeSeries, AnOlderSampleCutsTheTailBackFirst) {
  CoinTape::Series series;
  const std::vector<Sample> first = {{10, 1}, {20, 2}, {30, 3}, {40, 4}};
  series.append(first, CoinTape::band);
  const std::vector<Sample> sameTime = {{40, 8}};
  series.append(sameTime, CoinTape::band);
  // An equal time is not older, so both samples at 40 stay.
  EXPECT_EQ(series.times, (std::vector<std::uint32_t>{10, 20, 30, 40, 40}));

  const std::vector<Sample> older = {{20, 2.5}};
  series.append(older, CoinTape::band);
  // Everything from time 20 on is removed before the new sample goes in, including the old price
  // at 20 itself. latest moves back with it, from 40 to 20.
  EXPECT_EQ(series.times, (std::vector<std::uint32_t>{10, 20}));
  EXPECT_EQ(series.prices, (std::vector<float>{1, 2.5f}));
  EXPECT_EQ(series.latest, (CoinTape::Latest{20, 2.5}));
}

}  // namespace
}  // namespace qx
