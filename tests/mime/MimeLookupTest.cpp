#include "app/download/DMFile.h"
#include "app/support/StringMime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Lets the tables carry this type as a column, since addColumn() and QFETCH work through Qt's
// metatypes. The macro has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// No value at all, which the tests keep apart from an empty string.
const std::optional<QString> absent;

// Makes a failed QCOMPARE readable and keeps the cases distinct: a type appears in quotes, an
// empty string as two quotes, and a missing value as the bare word absent.
QString shown(const std::optional<QString>& text)
{
    return text ? u'"' + *text + u'"' : QStringLiteral("absent");
}

// Small files of each kind, as a server would send them.
const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R "
                       ">>\n%%EOF\n";
const QByteArray png = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b550000000a49444154789c63"
    "6000000002000148afa4710000000049454e44ae426082");
// A zip archive holding "[Content_Types].xml", the outer form of an office document.
const QByteArray zip = QByteArray::fromHex(
    "504b030414000000000000002150ee4758661d0000001d000000130000005b436f6e74656e745f5479706573"
    "5d2e786d6c3c3f786d6c2076657273696f6e3d22312e30223f3e3c54797065732f3e504b01021403140000"
    "00000000002150ee4758661d0000001d0000001300000000000000000000008001000000005b436f6e7465"
    "6e745f54797065735d2e786d6c504b05060000000001000100410000004e0000000000");
// A sign-in page; under the name report.pdf it stands for a download that delivered something
// other than the file.
const QByteArray html = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n<body><form "
                        "method=\"post\"></form></body></html>\n";
const QByteArray text = "Plain words, nothing more.\n";

// Five MPEG transport stream null packets.
QByteArray transportStream()
{
    // Filling with 0xff also sets byte 2, which together with the 0x1f in byte 1 forms the packet
    // identifier 0x1fff of null packets. The repeats put the sync byte 0x47 at 0, 188, 376, 564
    // and 752, the regular spacing that marks a transport stream.
    QByteArray packet(188, '\xff');
    packet[0] = 0x47;
    packet[1] = 0x1f;
    packet[3] = 0x10;
    return packet.repeated(5);
}

// Bytes that no rule of the registry recognises.
QByteArray unidentified()
{
    QByteArray bytes;
    // Since 7 and 256 share no factor, each byte value occurs exactly once. The sequence starts 3,
    // 10, 17 and wraps from 255 at i = 36 to 6 at i = 37.
    for (int i = 0; i < 256; ++i)
        bytes.append(char((i * 7 + 3) % 256));
    return bytes;
}
} // namespace

// Qt Test runs a case once for each row of the function that has the same name with _data added.
class MimeLookupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(m_other.isValid());
        // "~" must resolve to a folder that this test owns.
        QVERIFY(QDir(m_root.path()).mkdir(QStringLiteral("home")));
        // Changes the environment of the whole process, so it has to happen before any case
        // resolves "~".
        qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home"))));
        QCOMPARE(QDir::homePath(), m_root.filePath(QStringLiteral("home")));
    }

    void stringMime_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<std::optional<QString>>("mime");
        QTest::newRow("pdf") << "pdf" << std::optional<QString>("application/pdf");
        QTest::newRow("upper case") << "PDF" << std::optional<QString>("application/pdf");
        QTest::newRow("vendor type") << "xls" << std::optional<QString>("application/vnd.ms-excel");
        QTest::newRow("two-part extension")
            << "tar.gz" << std::optional<QString>("application/x-compressed-tar");
        // The pattern with the higher weight wins over application/xhtml+xml.
        QTest::newRow("weight") << "htm" << std::optional<QString>("text/html");
        // text/vnd.trolltech.linguist and video/mp2t tie: the first by name is taken.
        QTest::newRow("tie") << "ts" << std::optional<QString>("text/vnd.trolltech.linguist");
        // Patterns that the registry marks case-sensitive.
        QTest::newRow("case-sensitive upper") << "C" << std::optional<QString>("text/x-c++src");
        // One letter in two cases gives two types, while "PDF" and "pdf" give the same one: the
        // extension cannot simply be lowered before the lookup.
        QTest::newRow("case-sensitive lower") << "c" << std::optional<QString>("text/x-csrc");
        QTest::newRow("unknown") << "zzq" << absent;
        QTest::newRow("empty") << "" << absent;
        // Text with a slash is no extension and must not be answered by the part after the slash,
        // which alone would give application/pdf.
        QTest::newRow("separator") << "x/pdf" << absent;
    }
    void stringMime()
    {
        QFETCH(QString, extension);
        QFETCH(std::optional<QString>, mime);
        QCOMPARE(shown(DownloadManager::stringMime(extension)), shown(mime));
    }

    void mimeFromExt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mime");
        QTest::newRow("no extension") << "~/Downloads/README"
                                      << "*/*";
        QTest::newRow("point in a folder only") << "/data/v1.2/README"
                                                << "*/*";
        // The extension after the point is empty, for which stringMime() has no type either.
        QTest::newRow("trailing point") << "/data/report."
                                        << "*/*";
        QTest::newRow("unknown extension") << "/data/file.zzq"
                                           << "*/*";
        QTest::newRow("undotted subtype") << "/data/report.pdf"
                                          << "application/pdf";
        QTest::newRow("plus in subtype") << "/data/drawing.svg"
                                         << "image/svg+xml";
        // Only "gz" counts here, although stringMime() knows "tar.gz" as
        // application/x-compressed-tar.
        QTest::newRow("last extension only") << "/data/archive.tar.gz"
                                             << "application/gzip";
        // One point in the subtype: the part before it goes.
        QTest::newRow("one point, excel") << "/data/sheet.xls"
                                          << "application/ms-excel";
        QTest::newRow("one point, rar") << "/data/archive.rar"
                                        << "application/rar";
        // The result comes from the registry's type, so the capitals of the name do not show,
        // unlike in the REPORT.XLSX row below.
        QTest::newRow("one point, upper-case name") << "/data/SHEET.XLS"
                                                    << "application/ms-excel";
        // Two or more: the extension as written stands in.
        QTest::newRow("two points") << "/data/sheet.xlsx"
                                    << "application/xlsx";
        QTest::newRow("two points, upper case kept") << "/data/REPORT.XLSX"
                                                     << "application/XLSX";
        // Dropping just the first part of a subtype with this many points would still leave a long
        // dotted name, so the extension replaces it all.
        QTest::newRow("four points") << "/data/book.xlsm"
                                     << "application/xlsm";
    }
    void mimeFromExt()
    {
        QFETCH(QString, path);
        QFETCH(QString, mime);
        QCOMPARE(DMFile::mimeFromExt(path), mime);
    }

    void mimeFromFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<QString>>("mime");
        // The content agrees with the name: the answer is the name's type as mimeFromExt()
        // spells it.
        QTest::newRow("pdf") << "report.pdf" << pdf << std::optional<QString>("application/pdf");
        QTest::newRow("png") << "image.png" << png << std::optional<QString>("image/png");
        QTest::newRow("html") << "page.html" << html << std::optional<QString>("text/html");
        // An office document is a zip archive underneath, so the zip content supports the name.
        // The same bytes under report.pdf, further down, contradict it.
        QTest::newRow("office document as zip")
            << "sheet.xlsx" << zip << std::optional<QString>("application/xlsx");
        QTest::newRow("upper-case office document")
            << "REPORT.XLSX" << zip << std::optional<QString>("application/XLSX");
        QTest::newRow("plain text as csv")
            << "table.csv" << text << std::optional<QString>("text/csv");
        // The content is of a kind of the name's type: HTML is text.
        QTest::newRow("html stored as text")
            << "notes.txt" << html << std::optional<QString>("text/plain");
        // The content is video/mp2t, the name's other equally good type; the name's preferred
        // type, text/vnd.trolltech.linguist, loses its vendor tree.
        QTest::newRow("tied name types")
            << "clip.ts" << transportStream() << std::optional<QString>("text/ts");
        // Content the registry cannot identify contradicts no name.
        QTest::newRow("unidentified bytes")
            << "disk.dmg" << unidentified()
            << std::optional<QString>("application/x-apple-diskimage");
        // An empty file says nothing against its name. Without a type from the name, as in the
        // last row, the registry's type for empty files is the answer.
        QTest::newRow("empty, named")
            << "report.pdf" << QByteArray() << std::optional<QString>("application/pdf");
        // The content contradicts the name: its own type.
        QTest::newRow("html stored as pdf")
            << "report.pdf" << html << std::optional<QString>("text/html");
        QTest::newRow("png stored as pdf")
            << "report.pdf" << png << std::optional<QString>("image/png");
        QTest::newRow("text stored as pdf")
            << "report.pdf" << text << std::optional<QString>("text/plain");
        QTest::newRow("zip stored as pdf")
            << "report.pdf" << zip << std::optional<QString>("application/zip");
        // No type for the name: the content's own type.
        QTest::newRow("no extension, pdf")
            << "README" << pdf << std::optional<QString>("application/pdf");
        QTest::newRow("no extension, html")
            << "download" << html << std::optional<QString>("text/html");
        QTest::newRow("no extension, empty")
            << "download" << QByteArray() << std::optional<QString>("application/x-zerosize");
    }
    void mimeFromFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(std::optional<QString>, mime);
        // A new folder for each row, because several rows use the name report.pdf.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        // Closing writes out the buffer. Otherwise the lookup could see an empty file, and a row
        // such as the first would pass on its name alone.
        file.close();
        QCOMPARE(shown(DMFile::mimeFromFile(file.fileName())), shown(mime));
    }

    void homeFolder()
    {
        // The second file lies exactly where the home folder's path joined directly to "page.pdf"
        // would point. If "~page.pdf" were expanded that way, the lookup would find it and answer
        // text/html.
        for (const QString& name :
             {QStringLiteral("home/page.pdf"), QStringLiteral("homepage.pdf")}) {
            QFile file(m_root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(html), html.size());
        }
        // By its name the file would be application/pdf; text/html shows that the path was
        // resolved and the content read.
        QCOMPARE(shown(DMFile::mimeFromFile(QStringLiteral("~/page.pdf"))), shown("text/html"));
        // "~page.pdf" is a relative path, not the home folder's name with "page.pdf" appended.
        QVERIFY(!QFile::exists(QStringLiteral("~page.pdf")));
        QCOMPARE(shown(DMFile::mimeFromFile(QStringLiteral("~page.pdf"))), shown(absent));
    }

    // Each name ends in .pdf, so the name alone would give application/pdf. The expected absent
    // shows that a file which cannot be read as a regular file gets no type, whereas an empty one
    // does.
    void unreadable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.pdf";
        QTest::newRow("missing folder") << "nowhere/missing.pdf";
        QTest::newRow("folder") << "folder.pdf";
        QTest::newRow("fifo") << "fifo.pdf";
    }
    void unreadable()
    {
        QFETCH(QString, name);
        // Runs again for each row in the same folder: mkpath() also succeeds when the folder is
        // already there.
        QVERIFY(QDir(m_other.path()).mkpath(QStringLiteral("folder.pdf")));
        const QString fifo = m_other.filePath(QStringLiteral("fifo.pdf"));
        // mkfifo() fails if the path exists, so from the second row on the first condition has to
        // hold.
        QVERIFY(QFile::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Nothing writes to the FIFO: reading it would block for ever.
        QCOMPARE(shown(DMFile::mimeFromFile(m_other.filePath(name))), shown(absent));
    }

private:
    // Holds the substitute home folder and, beside it, homepage.pdf.
    QTemporaryDir m_root;
    // Keeps the folder and the FIFO of unreadable() from one row to the next.
    QTemporaryDir m_other;
};

QTEST_GUILESS_MAIN(MimeLookupTest)
#include "MimeLookupTest.moc"
