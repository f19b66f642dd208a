/*
 * Sends the text through write() without stdio's buffer, repeating after short writes and giving
 * up silently on an error.
 */
#include "tool/NSTerminal.h"

#include <cerrno>
#include <unistd.h>

void NSTerminal::printf(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, p, size_t(left));
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return;
        }
        // write() may take only part: after 100 of 250 bytes, 150 are left.
        p += written;
        left -= written;
    }
}
