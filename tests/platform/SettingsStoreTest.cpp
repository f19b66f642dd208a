/*
 * Saves settings as JSON, reads them back, and checks what becomes of a file that cannot be used.
 * Each test works in its own temporary folder: it puts bytes or values in place, opens a store on
 * the path and looks at the typed reads, the recovery notice or the files in the folder. Saved
 * values are mostly checked through a second store on the same path, so that the answer comes from
 * the disk and not from memory. Tests of background writes wait for them, or let the store go out
 * of scope, before they read the result.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <limits>
#include <sys/stat.h>

class SettingsStoreTest : public QObject {
    Q_OBJECT

private:
    // These helpers stay out of the slots, because QTest would run a private slot as a test. The
    // app folder does not exist in a new temporary folder, so the first flush has to create it.
    QString settingsPath(const QTemporaryDir& dir) const
    {
        return dir.filePath(QStringLiteral("app/settings.json"));
    }

    // Creates the missing parent folders and replaces an existing file. The bytes are handed to
    // the system at the latest when the QFile closes on return. If opening fails, QVERIFY returns
    // from this helper only: the test is marked as failed, but by default its next statements
    // still run.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Returns 0 for a file that cannot be examined, which matches neither 0600 nor 0640. The mask
    // drops the file type and keeps the permissions along with the setuid, setgid and sticky bits.
    static unsigned modeOf(const QString& path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }

private slots:
    void unsignedValuesRoundTripExactly_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::newRow("0") << quint64(0);
        QTest::newRow("1") << quint64(1);
        // The first whole number a double cannot hold: 9007199254740993 would come back as
        // 9007199254740992 if it passed through one. The two rows after it are beyond the largest
        // qint64, so they also rule out a detour through a signed number.
        QTest::newRow("2^53+1") << (quint64(1) << 53) + 1;
        QTest::newRow("2^63+5") << (quint64(1) << 63) + 5;
        QTest::newRow("2^64-1") << std::numeric_limits<quint64>::max();
    }

    void unsignedValuesRoundTripExactly()
    {
        QFETCH(quint64, value);
        QTemporaryDir dir;
        {
            // The block ends this store before the file is read again. The value is saved both at
            // the top and inside an object in a list, since all 64 bits must survive in either
            // place.
            SettingsStore store(settingsPath(dir));
            store.setValue(QStringLiteral("plain"), QVariant::fromValue(value));
            store.setValue(
                QStringLiteral("Files"),
                QVariantList{QVariantMap{{QStringLiteral("size"), QVariant::fromValue(value)}}});
            QVERIFY2(store.flush(), qPrintable(store.errorString()));
        }
        SettingsStore reread(settingsPath(dir));
        QCOMPARE(reread.unsignedInteger(QStringLiteral("plain")), value);
        const QVariant nested =
            reread.array(QStringLiteral("Files"))->first().toMap().value(QStringLiteral("size"));
        QCOMPARE(nested.toULongLong(), value);
    }

    void valuesOfEveryKindRoundTrip()
    {
        // Mixes characters that JSON requires to be escaped (quote, backslash, and controls such
        // as 0x07) with ones it may leave as they are. The last four bytes are a single character
        // beyond 16 bits, which a QString holds as two code units.
        const QString awkwardText = QString::fromUtf8("quote \" backslash \\ tab \t line \n "
                                                      "bell \x07 slash / ü € \xF0\x9F\x98\x80");
        QTemporaryDir dir;
        const QVariantMap saved{{QStringLiteral("url"), QStringLiteral("https://example.test/ü")},
                                {QStringLiteral("state"), QVariant::fromValue(quint32(6))}};
        {
            SettingsStore store(settingsPath(dir));
            store.setValue(QStringLiteral("text"), QStringLiteral("~/Downloads"));
            store.setValue(QStringLiteral("empty"), QString());
            store.setValue(QStringLiteral("negative"), QVariant::fromValue(qint64(-42)));
            store.setValue(QStringLiteral("off"), false);
            store.setValue(QStringLiteral("ratio"), 0.1);
            store.setValue(QStringLiteral("awkward"), awkwardText);
            store.setValue(QStringLiteral("Files"), QVariantList{saved});
            QVERIFY(store.flush());
        }
        SettingsStore reread(settingsPath(dir));
        QCOMPARE(reread.string(QStringLiteral("text")), QStringLiteral("~/Downloads"));
        // An empty string is a value and must come back as present, not as a missing key. The same
        // goes for false below.
        QCOMPARE(reread.string(QStringLiteral("empty")), QString(""));
        QCOMPARE(reread.integer(QStringLiteral("negative")), qint64(-42));
        QCOMPARE(reread.boolean(QStringLiteral("off")), false);
        QCOMPARE(reread.value(QStringLiteral("ratio")).toDouble(), 0.1);
        QCOMPARE(reread.string(QStringLiteral("awkward")), awkwardText);
        const QVariantMap restored = reread.array(QStringLiteral("Files"))->first().toMap();
        QCOMPARE(restored.value(QStringLiteral("url")).toString(), saved.value("url").toString());
        QCOMPARE(restored.value(QStringLiteral("state")).toUInt(), 6u);
    }

    // A file edited by hand, or written by another program, is read as JSON says: escapes,
    // surrogate pairs, numbers of every form; what JSON does not allow makes it unreadable.
    void handWrittenJsonIsReadAsJsonSays_data()
    {
        // JSON with ' for " (so that the texts need no escaping here).
        auto json = [](const char* text) { return QByteArray(text).replace('\'', '"'); };
        // The helper above turns each apostrophe into a quote, so a row cannot use an apostrophe
        // as part of its data.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("value"); // of "v"; invalid: the file is not usable
        QTest::newRow("escapes") << json("{'v': 'a\\'b\\\\c\\/d\\be\\ff\\ng\\rh\\ti'}")
                                 << QVariant(QStringLiteral("a\"b\\c/d\be\ff\ng\rh\ti"));
        QTest::newRow("unicode escapes") << json("{'v': '\\u00fc\\u20ac\\ud83d\\ude00'}")
                                         << QVariant(QString::fromUtf8("ü€\xF0\x9F\x98\x80"));
        QTest::newRow("UTF-8 and escapes mixed")
            << json("{'v': '\xC3\xBC\\n\xE2\x82\xAC'}") << QVariant(QString::fromUtf8("ü\n€"));
        QTest::newRow("byte-order mark") << json("\xEF\xBB\xBF{'v': true}") << QVariant(true);
        // Inside a string the same character is text, wherever it stands.
        QTest::newRow("zero-width no-break spaces")
            << json("{'v': '\xEF\xBB\xBF\xC3\xBC\\u0041\xEF\xBB\xBF'}")
            << QVariant(QStringLiteral(u"\uFEFF\u00FCA\uFEFF"));
        // Whole numbers without a sign are expected as quint64, and negative ones as qint64 if
        // they fit. The type matters here because it is compared along with the value.
        QTest::newRow("spaces everywhere") << json(" {\r\n\t'v' :\n[ 1 , {} , [] ] }\n")
                                           << QVariant(QVariantList{QVariant::fromValue(quint64(1)),
                                                                    QVariantMap(), QVariantList()});
        QTest::newRow("largest unsigned") << json("{'v': 18446744073709551615}")
                                          << QVariant::fromValue(quint64(18446744073709551615u));
        QTest::newRow("smallest signed") << json("{'v': -9223372036854775808}")
                                         << QVariant::fromValue(std::numeric_limits<qint64>::min());
        QTest::newRow("fraction and exponent") << json("{'v': -1.5e3}") << QVariant(-1500.0);
        // No integer holds a negative zero: it is read as a double, which keeps its sign.
        QTest::newRow("negative zero") << json("{'v': -0}") << QVariant(-0.0);
        // A JSON null is a key that is present with an invalid QVariant as its value. This file
        // must load, and contains() must still find the key.
        QTest::newRow("null") << json("{'v': null}") << QVariant();
        // Each text breaks the grammar in one place, for example with half a surrogate pair, a
        // leading zero, a point without digits after it, a raw tab in a string, or a comma with
        // nothing behind it. The text also serves as the name of its row.
        for (const char* broken :
             {"{'v': '\\ud83d'}", "{'v': '\\x41'}", "{'v': 012}", "{'v': 1.}", "{'v': -}",
              "{'v': 1} x", "{'v': 'a\tb'}", "{'v': tru}", "{'v': [1,]}", "{'v' 1}", "{'v': 1,}"})
            QTest::newRow(broken) << json(broken) << QVariant::fromValue(QStringLiteral("!"));
    }

    void handWrittenJsonIsReadAsJsonSays()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, value);
        QTemporaryDir dir;
        writeFile(settingsPath(dir), json);
        SettingsStore store(settingsPath(dir));
        // The text "!" marks a row whose file must be refused, so no readable row may use it as
        // its value. An invalid QVariant cannot be the mark, because it is the expected value of
        // the null row.
        if (value == QVariant::fromValue(QStringLiteral("!"))) {
            QVERIFY(store.recoveryNotice());
            return;
        }
        QVERIFY2(!store.recoveryNotice(), qPrintable(store.recoveryNotice().value_or(QString())));
        QVERIFY(store.contains(QStringLiteral("v")));
        QCOMPARE(store.value(QStringLiteral("v")), value);
        // QVariants of different number types can be equal, such as quint64 1 and double 1.0, so
        // the type needs a check of its own. That check is what requires -0 to arrive as a double,
        // since 0 and -0.0 compare equal.
        QCOMPARE(store.value(QStringLiteral("v")).metaType(), value.metaType());
    }

    // Absent keys read as absent through every typed read; present values of another kind
    // read as absent too, except where a conversion is meaningful.
    void typedReadsTellAbsentFromPresent()
    {
        QTemporaryDir dir;
        SettingsStore store(settingsPath(dir));
        QVERIFY(!store.contains(QStringLiteral("missing")));
        QVERIFY(!store.string(QStringLiteral("missing")));
        QVERIFY(!store.integer(QStringLiteral("missing")));
        QVERIFY(!store.boolean(QStringLiteral("missing")));
        QVERIFY(!store.array(QStringLiteral("missing")));

        // The conversions that count as meaningful: the number 0 reads as false and as "0", "YES"
        // in capitals as true, and " 12 files" as 12, past the space before it and the word after
        // it. A list has neither a text nor a truth value, and "YES" is no number, so those reads
        // are absent.
        store.setValue(QStringLiteral("zero"), 0);
        store.setValue(QStringLiteral("list"), QVariantList{1, 2});
        store.setValue(QStringLiteral("yes"), QStringLiteral("YES"));
        store.setValue(QStringLiteral("count"), QStringLiteral(" 12 files"));
        QCOMPARE(store.boolean(QStringLiteral("zero")), false);
        QCOMPARE(store.integer(QStringLiteral("zero")), qint64(0));
        QCOMPARE(store.string(QStringLiteral("zero")), QStringLiteral("0"));
        QVERIFY(!store.string(QStringLiteral("list")));
        QVERIFY(!store.boolean(QStringLiteral("list")));
        QCOMPARE(store.boolean(QStringLiteral("yes")), true);
        QCOMPARE(store.integer(QStringLiteral("count")), qint64(12));
        QVERIFY(!store.integer(QStringLiteral("yes")));
    }

    void flushWritesOnlyWhatChanged()
    {
        QTemporaryDir dir;
        SettingsStore store(settingsPath(dir));
        store.setValue(QStringLiteral("maxDownloads"), 3);
        QVERIFY(store.flush());
        // With the file gone, its return is the sign that a flush has written. Setting 3 again
        // leaves nothing to save, while 4 is a change and brings the file back.
        QFile::remove(settingsPath(dir));

        store.setValue(QStringLiteral("maxDownloads"), 3);
        QVERIFY(store.flush());
        QVERIFY2(!QFile::exists(settingsPath(dir)), "an unchanged store must not write");

        store.setValue(QStringLiteral("maxDownloads"), 4);
        QVERIFY(store.flush());
        QVERIFY(QFile::exists(settingsPath(dir)));
    }

    void newFileIsPrivateAndExistingModeIsKept()
    {
        QTemporaryDir dir;
        SettingsStore store(settingsPath(dir));
        store.setValue(QStringLiteral("a"), 1);
        QVERIFY(store.flush());
        QCOMPARE(modeOf(settingsPath(dir)), 0600u);

        // The second save must keep the mode it finds, here with read access for the group, and
        // not go back to 0600. A save that puts a new file in the place of the old one has to
        // carry the mode over.
        QVERIFY(::chmod(QFile::encodeName(settingsPath(dir)).constData(), 0640) == 0);
        store.setValue(QStringLiteral("a"), 2);
        QVERIFY(store.flush());
        QCOMPARE(modeOf(settingsPath(dir)), 0640u);
    }

    void unusableFileIsKeptAsideAndReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("torn") << QByteArray("{\"maxDownloads\": 3, \"Fil");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
        // The length is given because the first byte is zero, where a plain C string would end. 12
        // also takes in the zero byte that closes the literal.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
        QTest::newRow("not UTF-8") << QByteArray("{\"defaultTargetFolder\": \"\xff\xfe\"}");
        // 100 kB that once crashed every start.
        QTest::newRow("50,000 nested arrays")
            << "{\"Files\": " + QByteArray(50000, '[') + QByteArray(50000, ']') + "}";
        // One level above the limit of 200, built from objects where the row before uses arrays:
        // both kinds count as levels.
        QTest::newRow("201 nested objects")
            << QByteArray("{\"a\":").repeated(201) + "1" + QByteArray(201, '}');
    }

    void unusableFileIsKeptAsideAndReported()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeFile(settingsPath(dir), content);

        SettingsStore store(settingsPath(dir));
        QVERIFY(store.recoveryNotice());
        QVERIFY(!store.contains(QStringLiteral("maxDownloads")));

        // The old bytes must survive under another name, as exactly one file with its content
        // unchanged, and the notice must give that name so that the user can find it. Otherwise
        // the flush below would replace the only copy.
        const QStringList kept = QDir(QFileInfo(settingsPath(dir)).absolutePath())
                                     .entryList({QStringLiteral("settings.json.unreadable-*")});
        QCOMPARE(kept.size(), 1);
        QFile keptFile(QFileInfo(settingsPath(dir)).absolutePath() + u'/' + kept.first());
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), content);
        QVERIFY(store.recoveryNotice()->contains(kept.first()));

        // The store works on from defaults and writes a fresh file beside the kept one.
        store.setValue(QStringLiteral("maxDownloads"), 2);
        QVERIFY(store.flush());
        QCOMPARE(SettingsStore(settingsPath(dir)).integer(QStringLiteral("maxDownloads")),
                 qint64(2));
    }

    // Takes the content of the 50,000 arrays row, but looks at the wording: too much depth is
    // reported with its own reason, not as invalid JSON. A change of the limit or of the sentence
    // has to be made here as well.
    void aFileNestedTooDeepIsReportedAsSuch()
    {
        QTemporaryDir dir;
        writeFile(settingsPath(dir),
                  "{\"Files\": " + QByteArray(50000, '[') + QByteArray(50000, ']') + "}");
        const SettingsStore store(settingsPath(dir));
        QVERIFY(store.recoveryNotice());
        QVERIFY2(store.recoveryNotice()->contains("because it is nested more than 200 levels deep"),
                 qPrintable(*store.recoveryNotice()));
    }

    void nestingUpToTheLimitLoads()
    {
        QTemporaryDir dir;
        // The object itself is the first level.
        writeFile(settingsPath(dir),
                  "{\"deep\":" + QByteArray(199, '[') + "7" + QByteArray(199, ']') + "}");
        const SettingsStore store(settingsPath(dir));
        QVERIFY2(!store.recoveryNotice(), qPrintable(store.recoveryNotice().value_or(QString())));
        QVariant deep = store.value(QStringLiteral("deep"));
        // The object and 199 arrays make exactly 200 levels. Each step takes off one list, so the
        // 7 is reached only if no level was lost or added.
        for (int level = 0; level < 199; ++level) {
            QCOMPARE(deep.typeId(), QMetaType::QVariantList);
            deep = deep.toList().first();
        }
        QCOMPARE(deep.toULongLong(), 7u);
    }

    // A list long enough to be read on several threads reads as it does on one: whole, in its
    // order, with strings that hold brackets, commas and quotes; a fault in any element, or an
    // element nested too deep, makes the whole file unreadable.
    void aLongListReadsAsOnOneThread_data()
    {
        constexpr int count = 20000;
        // arg() fills all three %1 with the index, so an element in the wrong position is noticed.
        // The brackets, braces, commas and escaped quotes within the url would mislead a search
        // for the ends of elements that did not keep track of strings.
        auto element = [](int i) {
            return QStringLiteral("{\"url\": \"http://h/%1?a=[1],{\\\"b\\\"}\", "
                                  "\"localFile\": \"/tmp/\u00fc%1\", \"size\": %1}")
                .arg(i)
                .toUtf8();
        };
        // Puts the replacement at the index given by changed, or nowhere for -1, and a comma after
        // each element but the last. The tail brings the closing bracket, so a row can also close
        // the list wrongly or add a stray comma.
        auto list = [&](int changed, const QByteArray& replacement, const QByteArray& tail) {
            QByteArray text = "[";
            for (int i = 0; i < count; ++i) {
                text += i == changed ? replacement : element(i);
                text += i + 1 < count ? ",\n" : "";
            }
            return text + tail;
        };
        const QByteArray whole = list(-1, {}, "]");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem"); // empty when the file loads
        QTest::newRow("saved downloads")
            << "{\"maxDownloads\": 3, \"Files\": " + whole + ", \"last\": true}" << QString();
        QTest::newRow("within objects") << "{\"a\": {\"Files\": " + whole + "}}" << QString();
        // Two levels above the elements: the object and the list.
        QTest::newRow("an element at the depth limit")
            << "{\"Files\": " + list(7777, QByteArray(198, '[') + QByteArray(198, ']'), "]") + "}"
            << QString();
        // The two outer levels and 199 arrays make 201. Wherever the element is read, its depth
        // has to include the levels around the list.
        QTest::newRow("an element one level deeper")
            << "{\"Files\": " + list(7777, QByteArray(199, '[') + QByteArray(199, ']'), "]") + "}"
            << QStringLiteral("nested more than 200 levels deep");
        QTest::newRow("a broken element") << "{\"Files\": " + list(12345, "{\"url\": }", "]") + "}"
                                          << QStringLiteral("not valid JSON");
        // Leaves two commas with only a line break between them.
        QTest::newRow("an empty element")
            << "{\"Files\": " + list(12345, "", "]") + "}" << QStringLiteral("not valid JSON");
        QTest::newRow("a trailing comma")
            << "{\"Files\": " + list(-1, {}, ",]") + "}" << QStringLiteral("not valid JSON");
        // Half of the list text, so neither the list nor the object around it is closed.
        QTest::newRow("cut off") << "{\"Files\": " + whole.left(whole.size() / 2)
                                 << QStringLiteral("not valid JSON");
        QTest::newRow("closed by a brace")
            << "{\"Files\": " + list(-1, {}, "}") + "}" << QStringLiteral("not valid JSON");
    }

    void aLongListReadsAsOnOneThread()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        writeFile(settingsPath(dir), content);
        const SettingsStore store(settingsPath(dir));
        if (!problem.isEmpty()) {
            QVERIFY(store.recoveryNotice());
            QVERIFY2(store.recoveryNotice()->contains(QStringLiteral("because it is ") + problem),
                     qPrintable(*store.recoveryNotice()));
            return;
        }
        QVERIFY2(!store.recoveryNotice(), qPrintable(store.recoveryNotice().value_or(QString())));
        QVariantList files = store.value(QStringLiteral("Files")).toList();
        // One row holds the list inside "a", where it is looked up when there is none at the top.
        if (files.isEmpty())
            files =
                store.value(QStringLiteral("a")).toMap().value(QStringLiteral("Files")).toList();
        QCOMPARE(files.size(), 20000);
        for (int i = 0; i < files.size(); ++i) {
            // Only the row at the depth limit has a list at this index. In the other rows that
            // load, the element is an ordinary object and is checked like its neighbours.
            if (i == 7777 && files[i].typeId() == QMetaType::QVariantList)
                continue;
            const QVariantMap entry = files[i].toMap();
            QCOMPARE(entry.value(QStringLiteral("size")).toULongLong(), quint64(i));
            QCOMPARE(entry.value(QStringLiteral("url")).toString(),
                     QStringLiteral("http://h/%1?a=[1],{\"b\"}").arg(i));
            QCOMPARE(entry.value(QStringLiteral("localFile")).toString(),
                     QString::fromUtf8("/tmp/\u00fc%1").arg(i));
        }
        // Only one row has these keys. They stand before and after the list, and show that reading
        // went on at the right place behind it.
        if (store.contains(QStringLiteral("last"))) {
            QCOMPARE(store.integer(QStringLiteral("maxDownloads")), qint64(3));
            QCOMPARE(store.value(QStringLiteral("last")), QVariant(true));
        }
    }

    void aFolderInPlaceOfTheFileIsKeptAsideAndReported()
    {
        QTemporaryDir dir;
        // mkpath() makes settings.json itself a folder. It has to be moved out of the way, since a
        // file cannot be written under that name while the folder is there.
        QVERIFY(QDir().mkpath(settingsPath(dir)));
        SettingsStore store(settingsPath(dir));
        QVERIFY(store.recoveryNotice());
        store.setValue(QStringLiteral("a"), 1);
        QVERIFY2(store.flush(), qPrintable(store.errorString()));
        QCOMPARE(SettingsStore(settingsPath(dir)).integer(QStringLiteral("a")), qint64(1));
    }

    // What an interrupted save leaves beside the file goes at the next start; nothing else.
    void leftoversOfAnInterruptedSaveAreRemovedAtOpen()
    {
        QTemporaryDir dir;
        const QString folder = QFileInfo(settingsPath(dir)).absolutePath();
        writeFile(settingsPath(dir), "{\"a\": 1}");
        // The names to remove end in exactly six letters or digits after "tmp-". Their torn
        // content must not reach the store, which still reads a as 1.
        const QStringList leftovers{"settings.json.tmp-Ab3xY9", "settings.json.tmp-000000"};
        // Near misses that must stay: three and seven characters at the end, a hyphen among the
        // six, another file's name, an unreadable file that was kept, and a letter before the
        // name.
        const QStringList others{"settings.json.tmp-abc",      "settings.json.tmp-abcdefg",
                                 "settings.json.tmp-ab-def",   "other.json.tmp-abcdef",
                                 "settings.json.unreadable-1", "xsettings.json.tmp-abcdef"};
        for (const QString& name : leftovers + others)
            writeFile(folder + u'/' + name, "{\"a\": ");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        // This name would match, but the removal must not go down into subfolders.
        writeFile(folder + QStringLiteral("/sub/settings.json.tmp-abcdef"), "{");

        const SettingsStore store(settingsPath(dir));
        QCOMPARE(store.integer(QStringLiteral("a")), qint64(1));
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(folder + u'/' + name), qPrintable(name));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(folder + u'/' + name), qPrintable(name));
        QVERIFY(QFile::exists(folder + QStringLiteral("/sub/settings.json.tmp-abcdef")));
    }

    void afterWriteLearnsWhenTheValuesAreOnDisk()
    {
        QTemporaryDir dir;
        SettingsStore store(settingsPath(dir));
        store.setValue(QStringLiteral("marker"), 42);
        // Atomic because the callback may run on another thread than the test.
        std::atomic<int> calls = 0;
        std::atomic<bool> written = false;
        std::atomic<bool> onDiskThen = false;
        const QString path = settingsPath(dir);
        // The callback opens a store of its own to prove that the value can be read from the disk
        // at the moment it is told. It holds references to locals of this test, so waitForWrites()
        // has to come before they are checked or go out of scope.
        QVERIFY(store.flushInBackground([&](bool ok) {
            written = ok;
            onDiskThen = SettingsStore(path).integer(QStringLiteral("marker")) == 42;
            ++calls;
        }));
        store.waitForWrites();
        QCOMPARE(calls.load(), 1);
        QVERIFY(written);
        QVERIFY(onDiskThen);

        // Nothing to write: told at once.
        bool told = false;
        // A plain bool is enough: the callback runs within the call, so told is checked without
        // waiting.
        QVERIFY(store.flushInBackground([&](bool ok) { told = ok; }));
        QVERIFY(told);
    }

    void afterWriteLearnsOfAFailure()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("app")), "not a folder");
        SettingsStore store(settingsPath(dir));
        store.setValue(QStringLiteral("a"), 1);
        std::atomic<int> failures = 0;
        // Neither return value is checked, because flushInBackground() reports earlier failures
        // and the second answer depends on whether the first write has already ended. The
        // callbacks do not depend on that timing: each is told of a failure, which makes 2.
        store.flushInBackground([&](bool ok) { failures += ok ? 0 : 1; });
        // Handed over while the first write may still run: told too.
        store.flushInBackground([&](bool ok) { failures += ok ? 0 : 1; });
        store.waitForWrites();
        QCOMPARE(failures.load(), 2);
    }

    void missingFileIsNoProblem()
    {
        QTemporaryDir dir;
        SettingsStore store(settingsPath(dir));
        QVERIFY(!store.recoveryNotice());
        // Opening a store must not create the file. It appears with the first flush that has
        // something to write.
        QVERIFY(!QFile::exists(settingsPath(dir)));
    }

    void failedFlushLeavesTheFileAndSaysWhy()
    {
        QTemporaryDir dir;
        // A plain file where the settings folder belongs: nothing can be written below it.
        writeFile(dir.filePath(QStringLiteral("app")), "not a folder");
        SettingsStore store(settingsPath(dir));
        store.setValue(QStringLiteral("a"), 1);
        // flush() answers for this very write, unlike flushInBackground(), which returns before
        // the outcome is known.
        QVERIFY(!store.flush());
        QVERIFY(!store.errorString().isEmpty());
    }

    void backgroundFlushWritesTheNewestValues()
    {
        QTemporaryDir dir;
        {
            SettingsStore store(settingsPath(dir));
            for (int i = 0; i < 200; ++i) {
                // The length of the list tells which call it came from: i copies of i. After the
                // wait the file must hold the last one, with 199 entries. Whether the ones before
                // it ever reached the file is not checked.
                store.setValue(QStringLiteral("Files"), QVariantList(i, QVariant(i)));
                QVERIFY(store.flushInBackground());
            }
            store.waitForWrites();
            QCOMPARE(SettingsStore(settingsPath(dir)).array(QStringLiteral("Files"))->size(), 199);
            QCOMPARE(modeOf(settingsPath(dir)), 0600u);
            // Changed after the copy was handed over: the file holds the new value, not a mix.
            store.setValue(QStringLiteral("Files"), QVariantList{1, 2, 3});
            QVERIFY(store.flushInBackground());
            // There is no wait between the two calls, so this change is made while the write of
            // the list may still be running. Both values must be in the file at the end.
            store.setValue(QStringLiteral("maxDownloads"), 5);
            QVERIFY(store.flushInBackground());
        }
        // The store waits for its writes when it goes.
        const SettingsStore reread(settingsPath(dir));
        QCOMPARE(reread.array(QStringLiteral("Files")), QVariantList({1, 2, 3}));
        QCOMPARE(reread.integer(QStringLiteral("maxDownloads")), qint64(5));
    }

    void failedBackgroundFlushIsReportedAndTriedAgain()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("app"));
        writeFile(folder, "not a folder");
        SettingsStore store(settingsPath(dir));
        store.setValue(QStringLiteral("a"), 1);
        QVERIFY(store.flushInBackground()); // nothing had failed yet
        store.waitForWrites();
        // The return value tells how earlier writes went. This call reports the first failure and
        // tries again, which fails as well, since the plain file is still in the way.
        QVERIFY(!store.flushInBackground());
        QVERIFY(!store.errorString().isEmpty());

        // Once the folder can be made, the next call writes the values that failed.
        store.waitForWrites();
        // The wait above lets the second attempt end while the path is still blocked. Without it,
        // that attempt could find the file gone and succeed, and the next call would have no
        // failure to report.
        QVERIFY(QFile::remove(folder));
        QVERIFY(!store.flushInBackground()); // still reports the second failure
        QVERIFY(store.flushInBackground());
        store.waitForWrites();
        QCOMPARE(SettingsStore(settingsPath(dir)).integer(QStringLiteral("a")), qint64(1));
        // Nothing is left to save or to report, and the error text of the earlier failures must be
        // gone.
        QVERIFY(store.flushInBackground());
        QVERIFY(store.errorString().isEmpty());
    }

    void standardPathFollowsXdgConfigHome()
    {
        QTemporaryDir dir;
        // The variable stays set for the rest of the process. The other tests pass their own paths
        // to the store and do not depend on it, and this slot is the last to run.
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        QCOMPARE(SettingsStore::standardPath(QStringLiteral("lorvane.quintel.VornakelDownloader")),
                 dir.path() + QStringLiteral("/lorvane.quintel.VornakelDownloader/settings.json"));
    }
};

// Runs the tests under a QCoreApplication, so they need no window system.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
