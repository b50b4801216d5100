// SPDX-License-Identifier: MIT
#include "image/hex_parser.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "image/hex_record.h"

namespace {

enum class Outcome { GoOn, EndOfFile, Refused };

std::string Format(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Types 02 and 04 shift every later address; only a shift of zero keeps the file inside the
// 16-bit flash this image stands for.
bool CheckExtendedAddress(HexReader& reader, const HexRecord& record) {
    const char* kind = record.type == hex_record::kExtendedSegmentAddress
                           ? "extended segment address"
                           : "extended linear address";
    if (record.count != 2) {
        return reader.Refuse(
            Format("%s record must hold 2 bytes, not %u", kind, unsigned{record.count}),
            record.start + hex_record::kCountField);
    }
    const unsigned value = record.data[0] << 8 | record.data[1];
    if (value != 0) {
        return reader.Refuse(Format("%s 0x%04X: only 16-bit addresses can be loaded", kind, value),
                             record.start + hex_record::kDataField);
    }
    return true;
}

Outcome PlaceRecord(HexReader& reader, const HexRecord& record, FlashImage& image) {
    switch (record.type) {
        case hex_record::kData:
            if (record.address + record.count > FlashImage::kAddressSpace) {
                reader.Refuse(
                    Format("record of %u bytes runs past address 0xFFFF", unsigned{record.count}),
                    record.start + hex_record::kAddressField);
                return Outcome::Refused;
            }
            image.Place(record.address, record.data.data(), record.count);
            return Outcome::GoOn;
        case hex_record::kEndOfFile:
            return Outcome::EndOfFile;
        case hex_record::kExtendedSegmentAddress:
        case hex_record::kExtendedLinearAddress:
            return CheckExtendedAddress(reader, record) ? Outcome::GoOn : Outcome::Refused;
        case hex_record::kStartSegmentAddress:
        case hex_record::kStartLinearAddress:
            return Outcome::GoOn;
        default:
            reader.Refuse(Format("unknown record type 0x%02X", unsigned{record.type}),
                          record.start + hex_record::kTypeField);
            return Outcome::Refused;
    }
}

}  // namespace

bool ParseHex(std::string_view text, FlashImage& image, HexRefusal& refusal) {
    HexReader reader(text);
    HexRecord record;
    for (;;) {
        reader.SkipBlanks();
        if (reader.AtEnd()) {
            reader.Refuse("file ends without an end record (type 01)", reader.Offset());
            break;
        }
        if (reader.Peek() != hex_record::kStart) {
            reader.Refuse("unexpected character " + DescribeCharacter(reader.Peek()) +
                              " where a record should start",
                          reader.Offset());
            break;
        }
        if (!ReadRecord(reader, record)) {
            break;
        }
        const Outcome outcome = PlaceRecord(reader, record, image);
        if (outcome == Outcome::EndOfFile) {
            return true;
        }
        if (outcome == Outcome::Refused) {
            break;
        }
    }
    refusal = reader.Refusal();
    return false;
}
