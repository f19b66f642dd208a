// vornakel-native-host: the native-messaging host that the browser extension talks to. The
// browser starts it with its own arguments (Chromium: the extension's origin; Firefox: the
// host manifest's path and the extension's id), which it does not need.

#include "tool/NativeHost.h"
#include "tool/NativeMessagingChannel.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// In a D-Bus address, bytes other than letters, digits and -_/.* are written as %XX.
QByteArray escapedForBusAddress(const QByteArray& path)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray escaped;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
            c == '-' || c == '_' || c == '/' || c == '.' || c == '*') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[u >> 4];
            escaped += hex[u & 0xf];
        }
    }
    return escaped;
}

// A browser started without a session bus tells its children that there is none; the user's
// standard bus, where the session has one, is the one the application is on.
void useStandardSessionBusWhenDisabled()
{
    if (!qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("disabled:"))
        return;
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = "/run/user/" + QByteArray::number(::geteuid());
    const QByteArray socket = runtime + "/bus";
    struct stat info {};
    if (::stat(socket.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + escapedForBusAddress(socket));
}
} // namespace

int main(int argc, char* argv[])
{
    // Standard output belongs to the protocol from its first byte: the messages go to a
    // descriptor of their own, and anything else that writes to standard output (Qt, a
    // library) lands on standard error.
    const int protocolOutput = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // A browser that went away shows as a failed write, not as a killed host.
    std::signal(SIGPIPE, SIG_IGN);
    useStandardSessionBusWhenDisabled();

    QCoreApplication app(argc, argv);
    NativeMessagingChannel channel(STDIN_FILENO, protocolOutput);
    NativeHost host(channel);
    return host.run();
}
