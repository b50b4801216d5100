// SPDX-License-Identifier: MIT
// A damaged 'W' frame that the frame's own checks (its CRC-16 and the 8-bit sum) let through
// writes a wrong page; "verified" and "unchanged" rest on 'C', whose CRC-32 must see every
// such damage. The three checks are linear, so a bit flipped anywhere changes each by a value
// of its own: the search below works on those values, not on frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "link/frame.h"
#include "link/tag.h"

namespace {

constexpr size_t kHeader = tag::kPageAtHeader;  // the 'W' frame's page number and flags

struct FlippedBit {
    size_t byte;  // in the page
    unsigned bit;
};

// What flipping one bit of the page does to the frame's CRC-16 and to the page's CRC-32.
struct BitEffect {
    uint16_t frameCrc;
    uint32_t pageCrc;
};

std::vector<BitEffect> EffectsOfEachBit(size_t pageBytes) {
    std::vector<uint8_t> body(kHeader + pageBytes, 0);
    const uint16_t crc16 = tag::Crc16(body.data(), body.size());
    const uint32_t crc32 = tag::Crc32(body.data() + kHeader, pageBytes);
    std::vector<BitEffect> effects;
    for (size_t byte = 0; byte < pageBytes; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            body[kHeader + byte] ^= static_cast<uint8_t>(1u << bit);
            effects.push_back({static_cast<uint16_t>(tag::Crc16(body.data(), body.size()) ^ crc16),
                               tag::Crc32(body.data() + kHeader, pageBytes) ^ crc32});
            body[kHeader + byte] ^= static_cast<uint8_t>(1u << bit);
        }
    }
    return effects;
}

// The sum can hold for some page: each flipped bit adds or takes away its weight.
bool SumCanHold(const std::vector<unsigned>& bits) {
    for (unsigned signs = 0; signs < 1u << bits.size(); ++signs) {
        int sum = 0;
        for (size_t k = 0; k < bits.size(); ++k) {
            sum += ((signs >> k & 1) != 0 ? 1 : -1) * (1 << bits[k]);
        }
        if (sum % 256 == 0) {
            return true;
        }
    }
    return false;
}

// The pattern: offsets 45, 56, 69 and 122 of a 128-byte page, bits 0, 0, 5 and 5, on
// a page where the first and third are set and the others clear, so that the sum holds.
TEST(CheckIndependence, TheFourBitErrorTheFramesMissIsSeenByTheChecksum) {
    constexpr size_t kPageBytes = 128;
    const FlippedBit flips[] = {{45, 0}, {56, 0}, {69, 5}, {122, 5}};
    std::vector<uint8_t> body(kHeader + kPageBytes);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    body[kHeader + 45] |= 1;
    body[kHeader + 56] &= 0xFE;
    body[kHeader + 69] |= 1 << 5;
    body[kHeader + 122] &= ~(1 << 5) & 0xFF;
    std::vector<uint8_t> damaged = body;
    for (const FlippedBit& flip : flips) {
        damaged[kHeader + flip.byte] ^= static_cast<uint8_t>(1u << flip.bit);
    }
    const uint16_t crc16 = tag::Crc16(body.data(), body.size());
    EXPECT_EQ(tag::Crc16(damaged.data(), damaged.size()), crc16) << "the frame's CRC-16 misses it";
    // The sum covers the whole data field, the CRC-16 at its end too (the same in both frames).
    for (std::vector<uint8_t>* data : {&body, &damaged}) {
        data->push_back(static_cast<uint8_t>(crc16 >> 8));
        data->push_back(static_cast<uint8_t>(crc16 & 0xFF));
    }
    const auto length = static_cast<uint8_t>(body.size());
    EXPECT_EQ(frame::Checksum(tag::kWritePageAt, length, damaged.data()),
              frame::Checksum(tag::kWritePageAt, length, body.data()))
        << "and so does the sum";
    EXPECT_NE(tag::Crc32(damaged.data() + kHeader, kPageBytes),
              tag::Crc32(body.data() + kHeader, kPageBytes))
        << "the checksum a verify compares does not";
}

// Every error of up to four bits in a page that both of the frame's checks let through
// (for some page) is seen by the CRC-32: pairs of bits whose CRC-16 effects cancel, met.
TEST(CheckIndependence, NoErrorOfUpToFourBitsThatTheFramesMissEscapesTheChecksum) {
    for (const size_t pageBytes : {size_t{64}, size_t{128}}) {
        SCOPED_TRACE(std::to_string(pageBytes) + "-byte pages");
        const std::vector<BitEffect> effects = EffectsOfEachBit(pageBytes);
        const size_t bits = effects.size();
        std::unordered_map<uint16_t, std::vector<std::array<uint32_t, 2>>> pairsByCrc;
        size_t singlesMissed = 0;
        size_t pairsMissed = 0;
        for (size_t a = 0; a < bits; ++a) {
            singlesMissed += effects[a].frameCrc == 0 ? 1 : 0;
            for (size_t b = a + 1; b < bits; ++b) {
                const auto crc = static_cast<uint16_t>(effects[a].frameCrc ^ effects[b].frameCrc);
                pairsMissed += crc == 0 ? 1 : 0;
                pairsByCrc[crc].push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
            }
        }
        EXPECT_EQ(singlesMissed, 0u);
        EXPECT_EQ(pairsMissed, 0u);
        size_t triplesMissed = 0;
        for (size_t c = 0; c < bits; ++c) {
            const auto found = pairsByCrc.find(effects[c].frameCrc);
            if (found == pairsByCrc.end()) {
                continue;
            }
            for (const auto& pair : found->second) {
                triplesMissed += pair[0] != c && pair[1] != c ? 1 : 0;
            }
        }
        EXPECT_EQ(triplesMissed, 0u) << "CRC-16 sees every error of three bits";

        size_t framesMiss = 0;
        size_t checksumMisses = 0;
        for (const auto& [crc, pairs] : pairsByCrc) {
            for (size_t i = 0; i < pairs.size(); ++i) {
                for (size_t j = i + 1; j < pairs.size(); ++j) {
                    const uint32_t four[] = {pairs[i][0], pairs[i][1], pairs[j][0], pairs[j][1]};
                    if (four[2] == four[0] || four[2] == four[1] || four[3] == four[0] ||
                        four[3] == four[1] ||
                        !SumCanHold({four[0] % 8, four[1] % 8, four[2] % 8, four[3] % 8})) {
                        continue;
                    }
                    ++framesMiss;
                    uint32_t pageCrc = 0;
                    for (const uint32_t bit : four) {
                        pageCrc ^= effects[bit].pageCrc;
                    }
                    checksumMisses += pageCrc == 0 ? 1 : 0;
                }
            }
        }
        // Each four-bit error is met once for each of its three ways into two pairs.
        RecordProperty("four_bit_errors_the_frames_miss_" + std::to_string(pageBytes),
                       std::to_string(framesMiss / 3));
        EXPECT_GT(framesMiss, 0u) << "the search finds what the frames miss";
        EXPECT_EQ(checksumMisses, 0u);
    }
}

// Damage of any weight that the frames let through: random errors in a page made to cancel
// the CRC-16 in the page's last two bytes, on random pages, kept where the sum holds too. Each
// escapes a CRC-32 with a chance of 2^-32: none may. ZENTRIK_FULL_CHECK_SEARCH=1 runs a
// hundred times as many.
TEST(CheckIndependence, RandomDamageThatTheFramesMissIsSeenByTheChecksum) {
    constexpr size_t kPageBytes = 128;
    const bool full = std::getenv("ZENTRIK_FULL_CHECK_SEARCH") != nullptr;
    const size_t tries = full ? 20'000'000 : 200'000;
    const std::vector<BitEffect> effects = EffectsOfEachBit(kPageBytes);
    // The bits of the last two bytes whose CRC-16 effects make up any value (they are 16
    // independent ones): a table from value to the bits that give it.
    std::vector<uint16_t> fixFor(1 << 16);
    for (unsigned mask = 0; mask < 1u << 16; ++mask) {
        uint16_t crc = 0;
        for (unsigned bit = 0; bit < 16; ++bit) {
            if ((mask >> bit & 1) != 0) {
                crc ^= effects[(kPageBytes - 2) * 8 + bit].frameCrc;
            }
        }
        fixFor[crc] = static_cast<uint16_t>(mask);
    }
    std::mt19937_64 random(24);
    size_t framesMiss = 0;
    size_t checksumMisses = 0;
    std::vector<uint8_t> page(kPageBytes);
    std::vector<uint8_t> error(kPageBytes);
    for (size_t n = 0; n < tries; ++n) {
        uint16_t frameCrc = 0;
        uint32_t pageCrc = 0;
        for (size_t byte = 0; byte < kPageBytes; ++byte) {
            error[byte] = byte < kPageBytes - 2 && random() % 8 == 0 ? random() & 0xFF : 0;
        }
        for (size_t byte = 0; byte + 2 < kPageBytes; ++byte) {
            for (unsigned bit = 0; bit < 8; ++bit) {
                if ((error[byte] >> bit & 1) != 0) {
                    frameCrc ^= effects[byte * 8 + bit].frameCrc;
                    pageCrc ^= effects[byte * 8 + bit].pageCrc;
                }
            }
        }
        const uint16_t fix = fixFor[frameCrc];
        error[kPageBytes - 2] = static_cast<uint8_t>(fix & 0xFF);
        error[kPageBytes - 1] = static_cast<uint8_t>(fix >> 8);
        for (unsigned bit = 0; bit < 16; ++bit) {
            if ((fix >> bit & 1) != 0) {
                pageCrc ^= effects[(kPageBytes - 2) * 8 + bit].pageCrc;
            }
        }
        unsigned sumChange = 0;
        for (size_t byte = 0; byte < kPageBytes; ++byte) {
            page[byte] = static_cast<uint8_t>(random());
            sumChange += static_cast<uint8_t>(page[byte] ^ error[byte]) - page[byte];
        }
        if (sumChange % 256 != 0) {
            continue;
        }
        ++framesMiss;
        checksumMisses += pageCrc == 0 ? 1 : 0;
    }
    RecordProperty("random_errors_the_frames_miss", std::to_string(framesMiss));
    EXPECT_GT(framesMiss, 0u);
    EXPECT_EQ(checksumMisses, 0u);
}

}  // namespace
