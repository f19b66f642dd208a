// The RTF reader of the bundle's release notes: any bytes become a text document that can be
// laid out, as the release-notes window shows it.
#include "app/controller/RtfReader.h"
#include "fuzz/FuzzSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Fonts need a GUI application; the offscreen platform needs no display. Qt's warnings
    // about odd sizes in the input would flood the fuzzer's output.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            std::abort();
        }
    });
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTextDocument document;
    RtfReader::read(fuzzInput(data, size), document);
    document.setTextWidth(480);
    const QSizeF laidOut = document.documentLayout()->documentSize();
    FUZZ_CHECK(laidOut.width() >= 0 && laidOut.height() >= 0);
    return 0;
}
