/*
 * Closes a held descriptor once: assignment closes the old one before taking the other's, and
 * release leaves -1, which the destructor skips.
 */
#include "safe_open/file_descriptor.h"

#include <unistd.h>

namespace qph::safe_open {

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FileDescriptor::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

} // namespace qph::safe_open
