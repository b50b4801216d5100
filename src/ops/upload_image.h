// SPDX-License-Identifier: MIT
#pragma once
// The image an upload sends, read whole before the port is opened: nothing is woken for a
// file that cannot be sent, and what goes out is this snapshot, whatever happens to the file
// (another run converting into the same folder, an editor saving over it) while it is sent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/elf_image.h"
#include "image/flash_image.h"

class UploadImage {
public:
    // Reads `path` whole: an ELF file (told by its content, whatever its name or `convertHex`)
    // converted from its flash segments, else a HEX file parsed completely (the page size
    // shapes both later), any other file byte for byte. False with "PATH: reason"
    // ("FILE:LINE:COL: reason" for a refused HEX file) when it cannot be read, is no regular
    // file, is refused, or holds nothing to send.
    bool Load(const std::string& path, bool convertHex, std::string& reason);
    // The same for `contents` already read (standard input), `name` saying where they came
    // from.
    bool LoadContents(const std::string& name, std::string contents, bool convertHex,
                      std::string& reason);

    // The bytes that go out for the device's page size: for a converted file its flash as
    // whole pages from page 0, for a raw file the file as it is.
    std::vector<uint8_t> Bytes(unsigned pageSize) const;
    bool FromHex() const { return m_flash != nullptr && !m_fromElf; }
    bool FromElf() const { return m_fromElf; }
    // What an ELF file records beside its flash: the chip it was built for and the data for
    // other memories that is left out.
    const ElfImageInfo& Elf() const { return m_elf; }
    // The length of a raw image; 0 for a converted file, whose length depends on the page size.
    size_t RawLength() const { return m_raw.size(); }

private:
    bool LoadHex(const std::string& path, const std::string& text, std::string& reason);
    bool LoadElf(const std::string& path, const std::string& contents, std::string& reason);

    std::unique_ptr<FlashImage> m_flash;  // 64 KiB: off the stack
    bool m_fromElf = false;
    ElfImageInfo m_elf;
    std::string m_raw;
};

// The file starts with the ELF magic; false also for a file that cannot be read, whose
// loading then says why.
bool IsElfFile(const std::string& path);
