/*
 * Exercises the About and Release Notes windows and the RTF reader. The window tests work from the
 * outside: they write a bundle folder to disk, click buttons, catch the opened addresses through
 * QDesktopServices and read the settings back through ControllerFixture. The reader gets small
 * inline RTF strings, first for the resulting text and then for the formats. The notes that the
 * started controller shows are checked for the same things, text, indents and fonts, on the real
 * resource.
 */
#include "ControllerFixture.h"
#include "app/controller/About.h"
#include "app/controller/ReleaseNotes.h"
#include "app/controller/RtfReader.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/Bundle.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {
// A bundle folder "<name>.app" with the two version values.
QString makeBundle(const QTemporaryDir& dir, const QString& name, const QString& version,
                   const QString& build)
{
    // The folders and Info.plist live inside the caller's QTemporaryDir, which must therefore
    // outlive every use of the returned path. An empty result means that the plist could not be
    // opened.
    const QString bundle = dir.filePath(name + QStringLiteral(".app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
    QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info.open(QIODevice::WriteOnly))
        return {};
    // The two-argument arg fills both markers in one pass, so a version that itself contained %2
    // would not be replaced again. The values go in without XML escaping and must not contain an
    // ampersand or angle brackets; the bundle name may, as it is used for the folder alone.
    info.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\"><dict>\n"
                              "<key>CFBundleShortVersionString</key><string>%1</string>\n"
                              "<key>CFBundleVersion</key><string>%2</string>\n"
                              "</dict></plist>\n")
                   .arg(version, build)
                   .toUtf8());
    // The file is closed, and so flushed, when the function returns, before the caller reads the
    // bundle.
    return bundle;
}

// The blocks of a document as text.
QStringList blocksOf(const QTextDocument& document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.append(block.text());
    return blocks;
}

// Returns the format of the last character of the first match: find leaves the match selected with
// the cursor at its end, and charFormat looks at the character before the cursor. A text that is
// not found gives a null cursor and an invalid format without properties.
QTextCharFormat formatAt(const QTextDocument& document, const QString& text)
{
    QTextCursor cursor = document.find(text);
    return cursor.charFormat();
}
} // namespace

// Records the addresses handed to the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this slot by its name, given as a string below, so it has to remain a
    // slot called open that takes a QUrl.
    void open(const QUrl& url) { urls.append(url); }
};

// Each private slot is a test, and one ending in _data supplies the rows for the slot it is named
// after.
class AboutAndReleaseNotesTest : public QObject {
    Q_OBJECT

private slots:
    void buildIsTheVersionInHexadecimal_data()
    {
        // The leading decimal digits become upper-case hexadecimal with at least four digits. 300
        // is 1*256 + 2*16 + 12, hence 012C; "1.5" stops at the dot and gives 0001. 1048576 is 16
        // to the fifth power and needs six digits, which shows that four is a minimum and nothing
        // is cut off. Text without leading digits counts as 0.
        QTest::addColumn<QString>("bundleVersion");
        QTest::addColumn<QString>("build");
        QTest::newRow("300") << QStringLiteral("300") << QStringLiteral("012C");
        QTest::newRow("1.5") << QStringLiteral("1.5") << QStringLiteral("0001");
        QTest::newRow("more than four digits")
            << QStringLiteral("1048576") << QStringLiteral("100000");
        QTest::newRow("65535") << QStringLiteral("65535") << QStringLiteral("FFFF");
        QTest::newRow("no digits") << QStringLiteral("beta") << QStringLiteral("0000");
        QTest::newRow("empty") << QString() << QStringLiteral("0000");
        QTest::newRow("digits after text") << QStringLiteral("b12") << QStringLiteral("0000");
    }

    void buildIsTheVersionInHexadecimal()
    {
        QFETCH(QString, bundleVersion);
        QFETCH(QString, build);
        QCOMPARE(About::buildText(bundleVersion), build);
    }

    void aboutShowsNameVersionAndBuild()
    {
        QTemporaryDir dir;
        const QString path = makeBundle(dir, QStringLiteral("Test & <i>App"),
                                        QStringLiteral("2.3.4"), QStringLiteral("300"));
        About about;
        about.awakeFromNib(Bundle(path));
        // The plist holds no name, so the expected text is the folder name without ".app". Its
        // ampersand and angle brackets have to appear as typed, which needs a plain text label;
        // automatic detection could take them for rich text.
        QCOMPARE(about.ibAppName->text(), QStringLiteral("Test & <i>App"));
        QCOMPARE(about.ibAppName->textFormat(), Qt::PlainText);
        QCOMPARE(about.ibVersion->text(), QStringLiteral("2.3.4"));
        QCOMPARE(about.ibBuild->text(), QStringLiteral("012C"));

        About real;
        real.awakeFromNib(Bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR)));
        QCOMPARE(real.ibAppName->text(), QStringLiteral("Vornakel Downloader"));
        QCOMPARE(real.ibVersion->text(), QStringLiteral("1.0.0"));
    }

    void linkButtonsOpenTheirAddresses()
    {
        OpenedUrls opened;
        // URL handlers are global to the process and point at the local object opened. They are
        // set before the first click and removed before that object goes out of scope; meanwhile
        // no mail program or browser is started.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &opened, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
        About about({QStringLiteral("maker@example.org"), QStringLiteral("https://example.org/me"),
                     QStringLiteral("https://example.org/donate")});
        about.show();
        // The order of this list is the order of the recorded addresses, which are compared by
        // index below; the donate button of the release notes comes fourth.
        for (QPushButton* button :
             {about.contactButton(), about.profileButton(), about.donateButton()}) {
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ReleaseNotes notes({{}, {}, QStringLiteral("https://example.org/donate")});
        notes.show();
        QVERIFY(notes.donateButton()->isVisible());
        QTest::mouseClick(notes.donateButton(), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        QCOMPARE(opened.urls.size(), 4);
        // FullyEncoded keeps the percent escapes, so the comparison covers the encoding itself:
        // %20 for the spaces, %3A for the colon, %3C and %3E for the angle brackets around the
        // subject's hint.
        QCOMPARE(opened.urls[0].toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:maker@example.org?subject=Vornakel%20Downloader%3A%"
                                "3CReplace%20by%20your%20subject%3E"));
        QCOMPARE(opened.urls[1], QUrl(QStringLiteral("https://example.org/me")));
        QCOMPARE(opened.urls[2], QUrl(QStringLiteral("https://example.org/donate")));
        QCOMPARE(opened.urls[3], QUrl(QStringLiteral("https://example.org/donate")));
    }

    void emptyAddressesHideTheirButtons()
    {
        About about({QString(), QStringLiteral("https://example.org/me"), QString()});
        // The window has to be shown first, because isVisible is false for every child of a hidden
        // window and the checks for hidden buttons would then prove nothing. The buttons that stay
        // visible confirm that the window is up.
        about.show();
        QVERIFY(!about.contactButton()->isVisible());
        QVERIFY(about.profileButton()->isVisible());
        QVERIFY(!about.donateButton()->isVisible());
        ReleaseNotes notes(AboutLinks{});
        notes.show();
        QVERIFY(!notes.donateButton()->isVisible());
        QVERIFY(notes.closeButton()->isVisible());
    }

    void checkBoxStoresTheChoice()
    {
        ControllerFixture f;
        f.start();
        auto* notes = qobject_cast<ReleaseNotes*>(f.windows().ibWinReleaseNotes.data());
        // Started without a stored choice from the test, the controller opens the notes by itself
        // with the box checked.
        QVERIFY(notes && notes->isVisible());
        QVERIFY(notes->ibDisplayAtStartup->isChecked());

        QTest::mouseClick(notes->ibDisplayAtStartup, Qt::LeftButton, {},
                          notes->ibDisplayAtStartup->rect().center());
        QVERIFY(!notes->ibDisplayAtStartup->isChecked());
        // Unchecking stores the running version, and checking again stores an empty string, which
        // equals no version. The settings are read back while the window is still open, so the
        // click itself has to write them.
        QCOMPARE(f.reread().string(settings().releaseNotes.key()),
                 std::optional<QString>(QStringLiteral("1.0.0")));
        QTest::mouseClick(notes->ibDisplayAtStartup, Qt::LeftButton, {},
                          notes->ibDisplayAtStartup->rect().center());
        QCOMPARE(f.reread().string(settings().releaseNotes.key()),
                 std::optional<QString>(QString()));

        QTest::mouseClick(notes->closeButton(), Qt::LeftButton);
        QVERIFY(!notes->isVisible());
    }

    void checkBoxFollowsTheStoredVersion_data()
    {
        // The notes are shown unless the stored version equals the running one, 1.0.0. Any other
        // value, such as 0.9, brings them back, so an update shows its notes once more.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("this version") << QStringLiteral("1.0.0") << false;
        QTest::newRow("an older version") << QStringLiteral("0.9") << true;
        QTest::newRow("empty") << QString() << true;
    }

    void checkBoxFollowsTheStoredVersion()
    {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        // The value has to be stored before start, which decides whether the window opens.
        ControllerFixture f({{settings().releaseNotes.key(), stored}});
        f.start();
        auto* notes = qobject_cast<ReleaseNotes*>(f.windows().ibWinReleaseNotes.data());
        // The window object exists even when it is not shown, so its check box can be read in the
        // unchecked case too.
        QCOMPARE(notes->ibDisplayAtStartup->isChecked(), checked);
        QCOMPARE(notes->isVisible(), checked);
    }

    void releaseNotesShowTheResource()
    {
        ControllerFixture f;
        f.start();
        auto* notes = qobject_cast<ReleaseNotes*>(f.windows().ibWinReleaseNotes.data());
        const QTextDocument& document = *notes->ibText->document();
        const QStringList blocks = blocksOf(document);
        QCOMPARE(blocks.value(0), QStringLiteral("Vornakel Downloader 1.0.0"));
        QVERIFY(blocks.contains(QStringLiteral("What it does")));
        // A bullet paragraph is the bullet, a tab and then text at once; a stray blank after the
        // tab would keep it out of the list.
        const QStringList bullets = blocks.filter(QRegularExpression(QStringLiteral("^•\t\\S")));
        // Tied to the text of the resource: adding or removing a bullet there means changing this
        // number.
        QCOMPARE(bullets.size(), 8);
        // Bullets hang: the first line starts left of the others, at a tab stop.
        const QTextBlockFormat hanging =
            document.find(QStringLiteral("Resumes a partly")).blockFormat();
        // The negative indent takes the first line back by the whole margin, to zero, and the tab
        // stop at the margin lines its text up with the wrapped lines. With a margin of 18, the
        // indent is -18 and the tab stop 18.
        QVERIFY(hanging.leftMargin() > 0);
        QCOMPARE(hanging.textIndent(), -hanging.leftMargin());
        QCOMPARE(hanging.tabPositions().value(0).position, hanging.leftMargin());
        // A backslash or a font name in the text would mean that control words or the font table
        // had come through as content.
        QVERIFY(!document.toPlainText().contains(u'\\'));
        QVERIFY(!document.toPlainText().contains(QStringLiteral("Helvetica")));

        const QTextCharFormat title =
            formatAt(document, QStringLiteral("Vornakel Downloader 1.0.0"));
        QCOMPARE(title.fontWeight(), int(QFont::Bold));
        QCOMPARE(title.fontPointSize(), 14.0);
        QCOMPARE(formatAt(document, QStringLiteral("What it does")).fontWeight(), int(QFont::Bold));
        const QTextCharFormat bullet = formatAt(document, QStringLiteral("Resumes a partly"));
        QCOMPARE(bullet.fontWeight(), int(QFont::Normal));
        QCOMPARE(bullet.fontPointSize(), 12.0);
        QVERIFY(notes->ibText->isReadOnly());
    }

    void rtfReaderText_data()
    {
        // C++ doubles every backslash, so four of them in a literal reach the reader as the two of
        // an escaped RTF backslash. In the expected text a line feed stands for a paragraph end,
        // as toPlainText returns it.
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("escaped characters")
            << QByteArray("{\\rtf1 a\\{b\\}c\\\\d}") << QStringLiteral("a{b}c\\d");
        // The hex escapes are read as Windows code page 1252, where 80 is the euro sign and 93 and
        // 94 are curly quotes. Latin-1 has control characters at these three places, while E9 is
        // the same letter in both.
        QTest::newRow("code page")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80 \\'93x\\'94}")
            << QStringLiteral("café € “x”");
        // The raw line break after the first \par is layout of the RTF source and adds nothing.
        // One space ends a control word and is swallowed, so one of the two after \bullet remains.
        QTest::newRow("paragraphs and bullets")
            << QByteArray("{\\rtf1 one\\par\r\n\\bullet  two\\par three}")
            << QStringLiteral("one\n• two\nthree");
        // The font and colour tables vanish with their nested groups, and a group that opens with
        // \* is skipped as an optional destination. The space after \f0 ends that word, so the
        // text starts at "body".
        QTest::newRow("header groups skipped")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0;}"
                          "{\\*\\generator Writer;}\\f0 body}")
            << QStringLiteral("body");
        QTest::newRow("markup stays text") << QByteArray("{\\rtf1 <b>not bold</b> &amp;}")
                                           << QStringLiteral("<b>not bold</b> &amp;");
        QTest::newRow("indents do not change the text")
            << QByteArray("{\\rtf1 a\\par\\pard\\li360\\fi-360\\bullet\\tab b\\par\\pard c}")
            << QStringLiteral("a\n•\tb\nc");
        QTest::newRow("unknown words ignored")
            << QByteArray("{\\rtf1\\pard\\sa200\\qc centred}") << QStringLiteral("centred");
    }

    void rtfReaderText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument document;
        // Old content must be gone afterwards: read replaces the document instead of appending to
        // it.
        document.setPlainText(QStringLiteral("old content"));
        RtfReader::read(rtf, document);
        QCOMPARE(document.toPlainText(), text);
    }

    void rtfReaderFormatsFollowGroups()
    {
        QTextDocument document;
        // \fs counts half points, so \fs20 is 10 points and \fs32 is 16. The closing brace brings
        // back the state from before the group, so "after" is small and normal again without a
        // \b0. Of the two spaces after \b and \b0, the first ends the word and the second is text.
        RtfReader::read("{\\rtf1\\fs20 small {\\b\\fs32 big bold} after\\b  bold\\b0  plain}",
                        document);
        QCOMPARE(document.toPlainText(), QStringLiteral("small big bold after bold plain"));
        QCOMPARE(formatAt(document, QStringLiteral("small")).fontPointSize(), 10.0);
        QCOMPARE(formatAt(document, QStringLiteral("big bold")).fontPointSize(), 16.0);
        QCOMPARE(formatAt(document, QStringLiteral("big bold")).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatAt(document, QStringLiteral("after")).fontWeight(), int(QFont::Normal));
        QCOMPARE(formatAt(document, QStringLiteral("after")).fontPointSize(), 10.0);
        // formatAt reports the last matched character, here the "d" of the second "bold".
        // Searching for "bold" alone would stop at "big bold".
        QCOMPARE(formatAt(document, QStringLiteral("after bold")).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatAt(document, QStringLiteral("plain")).fontWeight(), int(QFont::Normal));
    }
};

QTEST_MAIN(AboutAndReleaseNotesTest)
#include "AboutAndReleaseNotesTest.moc"
