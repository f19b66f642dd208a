#pragma once

#include <QByteArrayView>

#include <cerrno>
#include <unistd.h>

// Writes every byte of data to fd, going on after short writes and interrupted calls; false
// when a write fails (errno tells why) or writes nothing.
inline bool writeAll(int fd, QByteArrayView data)
{
    const char* p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}
