/*
 * Reads the .ts files in the source tree's translations folder and turns every message into one
 * row of a data-driven test. messagesOf streams a file into Message records, the _data slot copies
 * their fields into columns, and QtTest then runs the checking slot once per row. Placeholders and
 * accelerators are compared as sorted lists and counts, so a translation may move them to suit its
 * grammar but may not drop or add one.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// One message element of a .ts file. messagesOf resets its working record to these defaults after
// each message, so an absent type attribute or translation shows up as an empty field.
struct Message {
    QString file;
    QString context;
    QString source;
    QString type;             // "unfinished", "vanished", … ; empty when finished
    QStringList translations; // one, or one per plural form
    bool plural = false;
};

QList<Message> messagesOf(const QString& path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        // The end tag completes the record, because source, translation and plural forms are its
        // children. std::exchange hands the record over and leaves a default one, so that no type
        // or plural form leaks into the next message.
        if (xml.isEndElement() && xml.name() == u"message") {
            messages.append(std::exchange(message, {}));
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // The name belongs to the enclosing context and precedes its messages, so the value holds
        // for all of them until the next context.
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            message.file = QFileInfo(path).fileName();
            message.context = context;
            message.plural = xml.attributes().value(QStringLiteral("numerus")) == u"yes";
        } else if (xml.name() == u"source") {
            message.source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            message.type = xml.attributes().value(QStringLiteral("type")).toString();
            // readElementText reports an error on child elements, so a plural translation is left
            // unread here and its numerusform children come through the loop one by one.
            if (!message.plural)
                message.translations = {xml.readElementText()};
        } else if (xml.name() == u"numerusform") {
            message.translations.append(xml.readElementText());
        }
    }
    // atEnd is also true after a parse error; without this check a broken file would pass with
    // just the messages before the error.
    if (xml.hasError())
        qFatal("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return messages;
}

// %1 … %99, %n and the browser alerts' %@, in order.
QStringList placeholdersOf(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%(\\d{1,2}|n|@)"));
    QStringList found;
    for (const auto& match : placeholder.globalMatch(text))
        found.append(match.captured());
    // Sorted so that word order is free: "%2 of %1" and "%1 of %2" both give %1, %2. Duplicates
    // stay in the list, so a repeated placeholder counts as a difference.
    found.sort();
    return found;
}

// The keyboard accelerators: an "&" before a letter ("&&" is an ampersand).
int acceleratorsIn(const QString& text)
{
    // The look-around rejects both halves of a double ampersand: "Save && &Quit" counts one, "A &
    // B" none, since a word character has to follow.
    static const QRegularExpression accelerator(QStringLiteral("(?<!&)&(?!&)\\w"));
    int count = 0;
    for (auto it = accelerator.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}
} // namespace

// Every message of every .ts file is translated, and its translation keeps what the program
// fills in or acts on: the placeholders, the accelerator, the line breaks (several messages
// are lines of one sheet), a closing ellipsis, plain text.
class TranslationFileTest : public QObject {
    Q_OBJECT

private slots:
    void everyMessageIsTranslatedAndKeepsItsMarks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("translations");
        QTest::addColumn<bool>("plural");
        const QDir folder(QStringLiteral(VORNAKEL_SOURCE_DIR "/translations"));
        const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& file : files) {
            const QList<Message> messages = messagesOf(folder.filePath(file));
            // Catches a file that parses but yields hardly any messages; exactly 100 still fails.
            QVERIFY2(messages.size() > 100, qPrintable(file));
            for (const Message& m : messages)
                QTest::addRow("%s %s: %s", qPrintable(m.file), qPrintable(m.context),
                              qPrintable(m.source.left(60)))
                    << m.source << m.type << m.translations << m.plural;
        }
    }

    void everyMessageIsTranslatedAndKeepsItsMarks()
    {
        QFETCH(QString, source);
        QFETCH(QString, type);
        QFETCH(QStringList, translations);
        QFETCH(bool, plural);
        QVERIFY2(type.isEmpty(), qPrintable(type));
        // German, like the languages of Europe, has a singular and a plural.
        QVERIFY(plural ? translations.size() >= 2 : translations.size() == 1);
        // Each plural form is held to the source on its own, so a %n in the source is required in
        // the singular form too.
        for (const QString& translation : translations) {
            QVERIFY(!translation.trimmed().isEmpty());
            QCOMPARE(placeholdersOf(translation), placeholdersOf(source));
            QCOMPARE(acceleratorsIn(translation), acceleratorsIn(source));
            QCOMPARE(translation.count(u'\n'), source.count(u'\n'));
            // Equal counts alone would let a closing line break move inside: "a b\n" and "a\nb"
            // both have one.
            QCOMPARE(translation.endsWith(u'\n'), source.endsWith(u'\n'));
            QCOMPARE(translation.endsWith(u'…'), source.endsWith(u'…'));
            QCOMPARE(translation.contains(u'<'), source.contains(u'<'));
        }
    }
};

QTEST_GUILESS_MAIN(TranslationFileTest)
#include "TranslationFileTest.moc"
