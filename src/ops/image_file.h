#pragma once
// The image being uploaded, open for reading and held against every other program that
// locks it: the upload's counterpart of a file opened read-only and shared with nobody.

#include <cstddef>
#include <cstdint>
#include <string>

class ImageFile {
public:
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() { Close(); }

    // False when the file does not exist, is not a regular file, cannot be read, or another
    // program holds a lock on it.
    bool Open(const std::string& path);
    void Close();

    uint64_t Length() const { return m_length; }
    // Fills `buffer` up to `size` bytes, fewer only at the end of the file; -1 on a read error.
    long Read(uint8_t* buffer, size_t size);

private:
    int m_fd = -1;
    uint64_t m_length = 0;
};
