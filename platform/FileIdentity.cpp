/*
 * Turns the result of lstat or stat into a TFileIdentity. LinkIdentity and FileIdentity differ
 * only in the system call they make; both hand its result to IdentityOf, which sorts failures into
 * Missing and Unknown and successes by file mode.
 */
#include "platform/FileIdentity.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace velk {

namespace {

// Reads errno when Result is not 0, so no other call may come between the stat call and this one.
TFileIdentity IdentityOf(int Result, const struct stat& Status)
{
    TFileIdentity Id;
    if (Result != 0) {
        // Id still has its default kind here, Missing.
        if (errno == ENOENT || errno == ENOTDIR)
            return Id;
        Id.Kind = TFileKind::Unknown;
        Id.Cause = std::strerror(errno);
        return Id;
    }
    const mode_t Mode = Status.st_mode;
    Id.Kind = S_ISREG(Mode)    ? TFileKind::Regular
              : S_ISDIR(Mode)  ? TFileKind::Directory
              : S_ISLNK(Mode)  ? TFileKind::Symlink
              : S_ISFIFO(Mode) ? TFileKind::Fifo
              : S_ISCHR(Mode)  ? TFileKind::CharacterDevice
              : S_ISBLK(Mode)  ? TFileKind::BlockDevice
                               : TFileKind::Socket;
    // Set on success only; after a failure both numbers stay 0, and SameFileAs tests Exists before
    // it compares them.
    Id.Device = std::uint64_t(Status.st_dev);
    Id.Inode = std::uint64_t(Status.st_ino);
    return Id;
}

} // namespace

TFileIdentity LinkIdentity(const char* Path)
{
    struct stat Status {};
    const int Result = lstat(Path, &Status);
    return IdentityOf(Result, Status);
}

TFileIdentity FileIdentity(const char* Path)
{
    struct stat Status {};
    const int Result = stat(Path, &Status);
    return IdentityOf(Result, Status);
}

const char* KindInWords(TFileKind Kind)
{
    switch (Kind) {
    case TFileKind::Missing: return "missing";
    case TFileKind::Unknown: return "a name that cannot be examined";
    case TFileKind::Regular: return "a regular file";
    case TFileKind::Directory: return "a folder";
    case TFileKind::Symlink: return "a symbolic link";
    case TFileKind::Fifo: return "a FIFO";
    case TFileKind::CharacterDevice: return "a character device";
    case TFileKind::BlockDevice: return "a block device";
    case TFileKind::Socket: return "a socket";
    }
    // Reached only by a value outside the enumerators.
    return "a file of unknown kind";
}

} // namespace velk
