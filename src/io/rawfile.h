// The system calls behind the safe writer and the save journal, retried where the system asks for
// it. Each returns false with errno set on failure.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset);
// The pieces one after the other from `offset` on, in as few calls as the system allows.
bool WriteAllAt(int fd, const iovec* pieces, std::size_t count, off_t offset);
// Reads up to `size` bytes from the start; fewer when the file is shorter.
bool ReadAllAt(int fd, std::string& content, std::size_t size);
bool SyncDescriptor(int fd);
// A new or removed name is on disk only once the folder that holds it is. File systems that cannot
// sync a folder say so with EINVAL; they keep names by other means.
bool SyncFolderOf(const std::string& folder);
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
