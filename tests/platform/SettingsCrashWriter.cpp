// Flushes a settings file over and over until it is killed. Every generation n stores
// "generation" = n and a "Files" list whose size and contents follow from n, so a reader can
// tell a complete file from a mixed or torn one.
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QVariantList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings-crash-writer SETTINGS-FILE\n");
        return 2;
    }
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    for (quint64 generation = 1;; ++generation) {
        QVariantList files;
        const int count = int(generation % 400) + 1;
        for (int i = 0; i < count; ++i) {
            files.append(QVariantMap{
                {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/file-%1").arg(i)},
                {QStringLiteral("localFile"), QStringLiteral("/tmp/file-%1").arg(i)},
                {QStringLiteral("size"), QVariant::fromValue(generation * 1048576 + quint64(i))},
                {QStringLiteral("state"), QVariant::fromValue(quint32(3))},
            });
        }
        store.setValue(QStringLiteral("generation"), QVariant::fromValue(generation));
        store.setValue(QStringLiteral("Files"), files);
        if (!store.flush()) {
            std::fprintf(stderr, "%s\n", qPrintable(store.errorString()));
            return 1;
        }
        if (generation == 1) {
            std::printf("first flush done\n");
            std::fflush(stdout);
        }
    }
}
