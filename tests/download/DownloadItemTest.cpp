/*
 * Checks how a download item is created, saved, restored and observed, along with the error object
 * it carries and the table of HTTP status texts. Items come from fileWithURLString, which posts a
 * state change, or from fileWithDictionary, which restores a saved map without posting any. A
 * recorder registered with the default notification centre collects the changes, so it has to
 * exist before the step whose changes are counted. Failed creations are compared as a single
 * "name|reason" text. The saved map declared near the top is the shared starting point of the
 * restore tests, and tests that need a variant edit a copy.
 */
#include "app/download/DMFile.h"
#include "app/download/DMFileNotifications.h"
#include "app/download/DownloadFileException.h"
#include "app/download/HttpStatusText.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"

#include <QTest>

namespace {
// Records every state change of any item while it lives, with the state that the item itself
// reported during the notification.
struct ChangeRecorder {
    struct Change {
        quint32 oldState;
        quint32 newState;
        DMFile* file;
        // Read from the item inside the notification, so it differs from newState when the post
        // comes before the item takes over its new state.
        DMFileState stateSeen;
    };

    ChangeRecorder()
    {
        // The null object means no filter by sender, so changes of every item arrive here. The
        // lambda keeps this, so the recorder must stay at its address until its destructor has
        // removed the observer.
        id = NotificationCenter::defaultCenter().addObserver(
            NotificationDMFileChangeState(), nullptr, [this](const Notification& n) {
                auto* file = n.userInfo.value(QStringLiteral("File")).value<DMFile*>();
                // The sender and the "File" entry must be the same item. A mismatch fails the test
                // and leaves the lambda before the change is appended.
                QCOMPARE(n.object, file);
                changes.append({n.userInfo.value(QStringLiteral("Old")).toUInt(),
                                n.userInfo.value(QStringLiteral("New")).toUInt(), file,
                                file->state()});
            });
    }
    // Without the removal, a later state change would call the lambda with a recorder that no
    // longer exists.
    ~ChangeRecorder() { NotificationCenter::defaultCenter().removeObserver(id); }

    NotificationCenter::ObserverId id;
    QList<Change> changes;
};

// Runs a creation and folds its outcome into one string, so that a data row can hold success and
// failure in the same column. Exceptions of other types are not caught here and go on to the
// caller.
QString exceptionName(const std::function<void()>& create)
{
    try {
        create();
    } catch (const DownloadFileException& e) {
        return e.name() + u'|' + e.reason();
    }
    return QStringLiteral("no exception");
}

// A complete saved item with the four required entries. The size 1048576 is 1024 * 1024 and so
// shows as "1MiB", and state 6 is DMFileStateStopped.
const QVariantMap savedForm{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1/a.zip")},
                            {QStringLiteral("localFile"), QStringLiteral("/tmp/a.zip")},
                            {QStringLiteral("size"), QVariant::fromValue(quint64(1048576))},
                            {QStringLiteral("state"), QVariant::fromValue(quint32(6))}};
} // namespace

// Qt Test calls each private slot as a test, and a slot ending in _data fills the rows for the
// slot of the same name without the suffix. Recorders are locals of the tests, so no observer
// stays behind in the shared notification centre.
class DownloadItemTest : public QObject {
    Q_OBJECT

private slots:
    void creationChecksItsArguments_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<QString>("localFile");
        QTest::addColumn<QString>("failure");
        // With all three arguments empty only the URL is reported, which fixes that it is checked
        // before the others.
        QTest::newRow("all empty: url first") << ""
                                              << ""
                                              << ""
                                              << "DownloadFileUrlIsNull|URL is null";
        // A null QString has to fail in the same way as the empty one in the row above.
        QTest::newRow("null url") << QString() << "None"
                                  << "/tmp/f"
                                  << "DownloadFileUrlIsNull|URL is null";
        QTest::newRow("empty cookie") << "http://h/f"
                                      << ""
                                      << "/tmp/f"
                                      << "DownloadFileCookieIsNull|Cookie is null";
        QTest::newRow("empty file") << "http://h/f"
                                    << "None"
                                    << ""
                                    << "DownloadFileLocalFileIsNull|Local file is null";
        // "None" is ordinary non-empty text to the cookie check, so a caller without a cookie can
        // pass it.
        QTest::newRow("cookie None is fine") << "http://h/f"
                                             << "None"
                                             << "/tmp/f"
                                             << "no exception";
    }

    void creationChecksItsArguments()
    {
        QFETCH(QString, url);
        QFETCH(QString, cookie);
        QFETCH(QString, localFile);
        QFETCH(QString, failure);
        ChangeRecorder recorder;
        // The returned item is dropped inside the lambda, so afterwards only the number of changes
        // is examined, not the recorded pointer.
        QCOMPARE(exceptionName([&] { DMFile::fileWithURLString(url, cookie, localFile); }),
                 failure);
        // A rejected creation must throw before anything is posted, while a successful one posts
        // exactly once.
        QCOMPARE(recorder.changes.size(), failure == u"no exception" ? 1 : 0);
    }

    void newItemPostsOneChangeAndSavesFourEntries()
    {
        ChangeRecorder recorder;
        // Taken before the creation so that it is a lower bound for the creation time checked
        // below.
        const QDateTime before = QDateTime::currentDateTime();
        const auto file =
            DMFile::fileWithURLString(QStringLiteral("http://127.0.0.1/a.zip"),
                                      QStringLiteral("None"), QStringLiteral("/tmp/a.zip"));
        QCOMPARE(recorder.changes.size(), 1);
        // The first post goes from 0 to 0: it announces the new item although its state value does
        // not change.
        QCOMPARE(recorder.changes[0].oldState, 0u);
        QCOMPARE(recorder.changes[0].newState, 0u);
        QCOMPARE(recorder.changes[0].file, file.get());

        QVERIFY(file->created() && *file->created() >= before);
        QCOMPARE(file->state(), DMFileStateUnknown);
        QCOMPARE(file->cookie(), QStringLiteral("None"));
        // These fields are unset rather than empty, which is why they test as false.
        QVERIFY(!file->userAgent() && !file->authenUser() && !file->error() && !file->select());
        const QVariantMap expected{
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/a.zip")},
            {QStringLiteral("localFile"), QStringLiteral("/tmp/a.zip")},
            {QStringLiteral("size"), QVariant::fromValue(quint64(0))},
            {QStringLiteral("state"), QVariant::fromValue(quint32(0))}};
        // The whole map is compared, so an extra entry, such as the cookie or the creation time,
        // would fail here as well as a missing one.
        QCOMPARE(file->dictionaryValue(), expected);
    }

    void restoringTheSavedForm()
    {
        ChangeRecorder recorder;
        const auto file = DMFile::fileWithDictionary(savedForm);
        QCOMPARE(file->state(), DMFileStateStopped);
        QCOMPARE(file->size(), QStringLiteral("1MiB"));
        // The byte count is not among the saved entries, so a restored item starts at zero even
        // though its size is known.
        QCOMPARE(file->current(), QStringLiteral("0B"));
        QVERIFY(!file->created());
        QVERIFY(!file->cookie());
        // Made in its saved state: no change to announce, and a long list restores quietly.
        QVERIFY(recorder.changes.isEmpty());
        QCOMPARE(file->dictionaryValue(), savedForm);

        // A cookie entry is optional: it is read when present, yet saving the item again gives the
        // four entries without it.
        QVariantMap withCookie = savedForm;
        withCookie.insert(QStringLiteral("cookie"), QStringLiteral("sid=1"));
        const auto cookied = DMFile::fileWithDictionary(withCookie);
        QCOMPARE(cookied->cookie(), QStringLiteral("sid=1"));
        QCOMPARE(cookied->dictionaryValue(), savedForm); // the writer never writes the cookie
    }

    // Fills in fields outside the saved form, then sends the item through dictionaryValue and
    // fileWithDictionary to see which of them survive.
    void savingKeepsOnlyTheSavedFields()
    {
        const auto file =
            DMFile::fileWithURLString(QStringLiteral("https://h/f.iso"), QStringLiteral("sid=2"),
                                      QStringLiteral("/tmp/f.iso"));
        file->setUserAgent(QStringLiteral("agent"));
        file->setAuthenUser(QStringLiteral("ann"));
        file->setAuthenPass(QStringLiteral("secret"));
        // 2^63 is one more than the largest qint64, so the size needs the full unsigned range on
        // both ways. The cast comes before the shift because a plain int is too narrow for it.
        file->stat().recv().setSize(quint64(1) << 63);
        file->setState(DMFileStateDownloading);

        const auto restored = DMFile::fileWithDictionary(file->dictionaryValue());
        QCOMPARE(restored->url(), file->url());
        QCOMPARE(restored->localFile(), file->localFile());
        QCOMPARE(restored->stat().recv().size(), quint64(1) << 63);
        // The state comes back as it was saved, so an item saved while downloading is restored as
        // downloading.
        QCOMPARE(restored->state(), DMFileStateDownloading);
        QVERIFY(!restored->created() && !restored->userAgent() && !restored->cookie());
        QVERIFY(!restored->authenUser() && !restored->authenPass());
        // Looks at the saved map itself, since a password could be written there and merely be
        // ignored on reading.
        QVERIFY(!file->dictionaryValue().contains(QStringLiteral("authenPass")));
    }

    void restoringChecksTheEntries_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("failure");
        const QStringList all{QStringLiteral("url"), QStringLiteral("localFile"),
                              QStringLiteral("size"), QStringLiteral("state")};
        // Removing all four keys leaves an empty map, which has its own failure instead of being
        // reported as a missing URL.
        QTest::newRow("empty") << all << "DownloadFileDictionaryIsEmpty|Dictionary is empty";
        QTest::newRow("url") << QStringList{"url"} << "DownloadFileUrlMissing|Url is missing";
        QTest::newRow("localFile")
            << QStringList{"localFile"} << "DownloadFileLocalFileIsMissing|Local file is missing";
        // With both entries gone the size is named, so it is checked before the state.
        QTest::newRow("size and state")
            << QStringList{"size", "state"} << "DownloadFileSizeIsMissing|Size is missing";
        QTest::newRow("state") << QStringList{"state"}
                               << "DownloadFileStateIsMissing|State is missing";
    }

    void restoringChecksTheEntries()
    {
        QFETCH(QStringList, removed);
        QFETCH(QString, failure);
        // Works on a copy, because savedForm is shared by the other tests.
        QVariantMap form = savedForm;
        for (const QString& key : removed)
            form.remove(key);
        ChangeRecorder recorder;
        QCOMPARE(exceptionName([&] { DMFile::fileWithDictionary(form); }), failure);
        QVERIFY(recorder.changes.isEmpty());
    }

    // Only presence is checked: values of other types are read as well as they can be, the
    // state keeping its low 32 bits.
    void restoringTakesValuesOfAnyType()
    {
        // None of the last three values needs to have the type the writer uses: the number 42
        // becomes the text "42" and the text "2048" becomes the number 2048. 0x100000003 is 2^32 +
        // 3, so its low 32 bits leave 3, which is DMFileStateDownloading.
        const QVariantMap form{{QStringLiteral("url"), 42},
                               {QStringLiteral("localFile"), QStringLiteral("/tmp/x")},
                               {QStringLiteral("size"), QStringLiteral("2048")},
                               {QStringLiteral("state"), QVariant::fromValue(qint64(0x100000003))}};
        const auto file = DMFile::fileWithDictionary(form);
        QCOMPARE(file->url(), QStringLiteral("42"));
        QCOMPARE(file->stat().recv().size(), quint64(2048));
        QCOMPARE(file->state(), DMFileStateDownloading);
    }

    void observersSeeTheOldStateDuringAChange()
    {
        const auto file = DMFile::fileWithDictionary(savedForm);
        ChangeRecorder recorder;
        file->setState(DMFileStateAborted);
        // Setting the state it already has is not filtered out: this second call posts a change
        // from 7 to 7.
        file->setState(DMFileStateAborted);
        QCOMPARE(recorder.changes.size(), 2);
        // The item still answers Stopped while the notification already carries 7. An observer
        // that needs the new state must take it from the "New" entry, not from the item.
        QCOMPARE(recorder.changes[0].stateSeen, DMFileStateStopped);
        QCOMPARE(recorder.changes[0].newState, 7u);
        QCOMPARE(recorder.changes[1].oldState, 7u);
        QCOMPARE(recorder.changes[1].newState, 7u);
        QCOMPARE(recorder.changes[1].stateSeen, DMFileStateAborted);
        QCOMPARE(file->state(), DMFileStateAborted);
    }

    // valueForKey gives the formatted texts for size, current, percent, speed and eta, but the
    // plain number for state.
    void propertiesByName()
    {
        const auto file = DMFile::fileWithDictionary(savedForm);
        file->stat().recv().setBytes(1536);
        QCOMPARE(file->valueForKey(QStringLiteral("localFile")).toString(),
                 QStringLiteral("/tmp/a.zip"));
        QCOMPARE(file->valueForKey(QStringLiteral("state")).toUInt(), 6u);
        // 1536 / 1024 is 1.5, which is rounded to 2 because no decimals are shown.
        QCOMPARE(file->valueForKey(QStringLiteral("current")).toString(), QStringLiteral("2KiB"));
        QCOMPARE(file->valueForKey(QStringLiteral("size")).toString(), QStringLiteral("1MiB"));
        QCOMPARE(file->valueForKey(QStringLiteral("percent")).toString(), QStringLiteral("  0%"));
        QCOMPARE(file->valueForKey(QStringLiteral("speed")).toString(), QStringLiteral("0B/s"));
        QCOMPARE(file->valueForKey(QStringLiteral("eta")).toString(), QStringLiteral("00s"));
        // A known property without a value yields an invalid QVariant, whereas an unknown name
        // throws. Callers can thus tell "not set" from a misspelt key.
        QVERIFY(!file->valueForKey(QStringLiteral("cookie")).isValid());
        QVERIFY(!file->valueForKey(QStringLiteral("created")).isValid());
        QVERIFY_THROWS_EXCEPTION(UndefinedKeyException,
                                 file->valueForKey(QStringLiteral("noSuchProperty")));
    }

    void errorObjectKeepsDomainCodeDetailsAndMessage()
    {
        // The fields are given in the order domain, code, details, message. The message is left
        // empty here so that the description has to be made up from the rest.
        DownloadError error{QStringLiteral("lorvane.quintel.VornakelDownloader"),
                            401,
                            {{QStringLiteral("Type"), QStringLiteral("HTTP Error")},
                             {QStringLiteral("HTTP Code"), 404},
                             {QStringLiteral("HTTP Message"), QStringLiteral("Not Found")}},
                            {}};
        const auto file = DMFile::fileWithDictionary(savedForm);
        file->setError(error);
        const auto stored = file->valueForKey(QStringLiteral("error")).value<DownloadError>();
        QCOMPARE(stored.code, 401);
        // The keys come back in the order they were inserted. A sorted map would put "HTTP Code"
        // before "Type" and fail.
        QCOMPARE(stored.details.keys(), (QStringList{"Type", "HTTP Code", "HTTP Message"}));
        QVERIFY(stored.localizedDescription().contains(QStringLiteral("error 401")));

        const DownloadError curlError{
            QStringLiteral("CURLcode"), 7, {}, QStringLiteral("Couldn't connect to server")};
        // When a message is present it is returned unchanged, without the code.
        QCOMPARE(curlError.localizedDescription(), QStringLiteral("Couldn't connect to server"));
    }

    // The texts are compared to the letter, so hyphens and capitals count, as in "Request
    // Time-out" and "Requested range not satisfiable".
    void statusTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("100") << 100 << "Continue";
        QTest::newRow("203") << 203 << "Non-Authoritative Information";
        QTest::newRow("307") << 307 << "Temporary Redirect";
        QTest::newRow("404") << 404 << "Not Found";
        QTest::newRow("408") << 408 << "Request Time-out";
        QTest::newRow("414") << 414 << "Request-URI Too Large";
        QTest::newRow("416") << 416 << "Requested range not satisfiable";
        QTest::newRow("504") << 504 << "Gateway Time-out";
        QTest::newRow("505") << 505 << "HTTP Version not supported";
    }

    void statusTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(httpStatusText(code), text);
    }

    void statusTableHoldsTheFortyCodesOfHttp11()
    {
        QList<int> known;
        for (int code = 0; code < 1000; ++code) {
            // A code without a text gives a result that tests as false, so scanning 0 to 999 finds
            // every entry of the table in that range, including unexpected ones.
            if (httpStatusText(code))
                known.append(code);
        }
        // These 9 codes, 7 from 200 to 206, 18 from 400 to 417 and 6 from 500 to 505 add up to 40.
        QList<int> expected{100, 101, 300, 301, 302, 303, 304, 305, 307};
        for (int code = 200; code <= 206; ++code)
            expected.append(code);
        for (int code = 400; code <= 417; ++code)
            expected.append(code);
        for (int code = 500; code <= 505; ++code)
            expected.append(code);
        // The scan collects codes in ascending order, while expected was built in groups, so it
        // has to be sorted before the lists can match.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(known, expected);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(DownloadItemTest)
#include "DownloadItemTest.moc"
