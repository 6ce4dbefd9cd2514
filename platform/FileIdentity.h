// What a name of the file system is, and which file it is: its kind and its
// device and inode, so that two names of one file (a hard link, a symbolic
// link, a bind mount, "..") are known to be one file.
//
// Rules:
// - Names are bytes, as the file system has them.
// - LinkIdentity examines the name itself (lstat): a symbolic link is
//   Symlink, dangling or not. FileIdentity follows links (stat): a dangling
//   link is Missing there.
// - A name that does not lead to a file (ENOENT, ENOTDIR) is Missing; one
//   that cannot be examined (no permission, a loop of links) is Unknown,
//   with the system's cause.
// - Two identities are the same file when both exist and their device and
//   inode are equal.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

enum class TFileKind { Missing, Unknown, Regular, Directory, Symlink, Fifo, CharacterDevice, BlockDevice, Socket };

struct TFileIdentity {
    TFileKind Kind = TFileKind::Missing;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::string Cause; // why an Unknown name could not be examined

    bool Exists() const { return Kind != TFileKind::Missing && Kind != TFileKind::Unknown; }
    bool SameFileAs(const TFileIdentity& Other) const
    {
        return Exists() && Other.Exists() && Device == Other.Device && Inode == Other.Inode;
    }
};

TFileIdentity LinkIdentity(const char* Path);
TFileIdentity FileIdentity(const char* Path);

// The kind in words for a message: "a FIFO", "a folder", "a symbolic link", ...
const char* KindInWords(TFileKind Kind);

} // namespace velk
