// SPDX-License-Identifier: MIT
#include "protocol2_frames.h"

#include "link/frame.h"

namespace p2 {

Bytes TaggedInfo(uint8_t deviceCode, uint16_t version, unsigned applicationBytes,
                 uint32_t fastestRate, uint8_t capabilities, uint8_t boardAddress) {
    Bytes data = {deviceCode,
                  static_cast<uint8_t>(version & 0xFF),
                  static_cast<uint8_t>(version >> 8),
                  'Z',
                  'k',
                  2,
                  capabilities,
                  static_cast<uint8_t>(applicationBytes & 0xFF),
                  static_cast<uint8_t>(applicationBytes >> 8),
                  static_cast<uint8_t>(fastestRate & 0xFF),
                  static_cast<uint8_t>(fastestRate >> 8 & 0xFF),
                  static_cast<uint8_t>(fastestRate >> 16)};
    if ((capabilities & kCanAddressSessions) != 0) {
        data.push_back(boardAddress);
    }
    return Frame(REPLY_INFO, data);
}

Bytes IdentifyAt(uint8_t address, uint8_t encryption) {
    return Frame(frame::kIdentify, {encryption, address});
}

uint16_t Crc16(const Bytes& bytes, uint16_t crc) {
    for (const uint8_t byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

uint32_t Crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0x82F63B78u : 0u);
        }
    }
    return crc;
}

Bytes Word(size_t value) {
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

Bytes WritePageAt(size_t page, const Bytes& data, uint8_t flags) {
    Bytes body = Word(page);
    body.push_back(flags);
    body.insert(body.end(), data.begin(), data.end());
    const Bytes crc = Word(Crc16(body));
    body.insert(body.end(), crc.begin(), crc.end());
    return Frame(kWritePageAt, body);
}

Bytes PageWritten(size_t page) {
    return Frame(kPageWritten, Word(page));
}

Bytes Checksum(size_t first, size_t count) {
    Bytes data = Word(first);
    const Bytes countBytes = Word(count);
    data.insert(data.end(), countBytes.begin(), countBytes.end());
    return Frame(kChecksum, data);
}

Bytes ChecksumReply(size_t first, size_t count, const Bytes& pages) {
    Bytes data = Word(first);
    const uint32_t crc = Crc32(pages);
    for (const size_t value : {count, size_t{crc & 0xFFFF}, size_t{crc >> 16}}) {
        const Bytes word = Word(value);
        data.insert(data.end(), word.begin(), word.end());
    }
    return Frame(kChecksumReply, data);
}

Bytes ReadPage(size_t page) {
    return Frame(kReadPage, Word(page));
}

Bytes PageReply(size_t page, const Bytes& data) {
    Bytes body = Word(page);
    body.insert(body.end(), data.begin(), data.end());
    return Frame(kPage, body);
}

Bytes SwitchRate(uint32_t baud) {
    return Frame(kLineRate, {static_cast<uint8_t>(kFastestRate / baud - 1)});
}

Bytes RateCheck() {
    return Frame(kLineRate);
}

Bytes BoardAddress(uint8_t address) {
    return Frame(kBoardAddress, {address});
}

}  // namespace p2
