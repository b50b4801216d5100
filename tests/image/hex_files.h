#pragma once
// What the conversion tests need around a HEX file: records with their checksums, a scratch
// folder of their own, and the bytes a file holds.

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One record as a line without its line end, checksum computed: ":LLAAAATT<data>CC".
std::string Record(uint8_t type, uint16_t address, const Bytes& data);
std::string DataRecord(uint16_t address, const Bytes& data);
std::string EndRecord();  // ":00000001FF"

// `count` bytes counting up from `first`, so misplaced data shows.
Bytes Ramp(size_t count, uint8_t first = 0);

// A folder that is removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& text) const;  // its path
    std::vector<std::string> Names() const;                                     // sorted

private:
    std::string m_dir;
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
