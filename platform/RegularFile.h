// A picture file's bytes: regular files only, opened without blocking, read
// to at most the size the opened file had, into memory suited to that size.
//
// Rules:
// - The file is opened with O_NONBLOCK, so that opening a FIFO returns at
//   once, and the opened file is examined (fstat): anything but a regular
//   file is refused before a byte is read, "not a regular file (a FIFO)".
// - At most the size that fstat gave is read: a device or a growing file
//   cannot make the reader run on. A file that ends sooner was cut while it
//   was read and is refused.
// - Large files are read straight into fresh memory mapped 2 MiB-aligned
//   and advised for transparent huge pages, so that the one copy of the
//   bytes (from the page cache) faults in few pages; smaller ones into
//   malloc'ed memory. The bytes are never copied again.
// - ReadAt copies bytes at any place of the file into the caller's memory
//   instead (pread: several threads may read at once, and the file's own
//   memory is neither allocated nor used), within the same size.
// - Failures throw TFileReadError with the cause alone (the caller names
//   the file): the system's reason, as strerror words it, where it has one.
//   Running out of memory throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace velk {

class TFileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegularFile {
public:
    // Opens and examines Path (bytes, as the file system names it).
    explicit TRegularFile(const char* Path);
    ~TRegularFile();
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;

    // The size the opened file had.
    std::uint64_t Size() const { return FSize; }

    // The first min(Bytes, Size()) bytes, read if they are not read yet; a
    // later call reads on into the same memory, so a caller can check a
    // header before it reads the rest.
    const std::uint8_t* ReadFirst(std::uint64_t Bytes);
    const std::uint8_t* ReadAll() { return ReadFirst(FSize); }

    // Copies the Bytes bytes at Offset into Into; they must lie within
    // Size(). Safe on several threads at once. A file found shorter was cut
    // and is refused, naming the size it has now.
    void ReadAt(std::uint64_t Offset, std::size_t Bytes, std::uint8_t* Into) const;

private:
    void Allocate();

    int Fd = -1;
    std::uint64_t FSize = 0;
    std::uint64_t FRead = 0;
    std::uint8_t* FData = nullptr;
    bool FMapped = false;
};

} // namespace velk
