/*
 * Checks the string helpers against tables of input and expected result: finding a text, counting
 * which texts occur, splitting at a separator, and replacing or deleting. In all of them an empty
 * search text matches nothing. Deletion repeats until no occurrence is left, while replacement by
 * a non-empty text goes over the string once.
 */
#include "app/support/StringHelpers.h"

#include <QTest>

using namespace DownloadManager;

// QTest stores column values as Qt meta-types; this declares the optional string as one and has to
// stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const std::optional<QString> absent;

// Absent and empty results told apart in failure messages.
QString shown(const std::optional<QString>& text)
{
    // The quotes keep the cases apart: an empty result reads "" and a missing one reads absent
    // without quotes.
    return text ? u'"' + *text + u'"' : QStringLiteral("absent");
}
} // namespace

class StringHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void posString_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("position");
        // The letter is at 1 and at 3; the first position counts.
        QTest::newRow("found") << "abcb"
                               << "b" << qint64(1);
        QTest::newRow("longer text") << "abcb"
                                     << "cb" << qint64(2);
        QTest::newRow("case matters") << "abcb"
                                      << "B" << NotFound;
        // QString::indexOf would find an empty text at 0, so this row fixes a result that differs
        // from Qt's.
        QTest::newRow("empty text") << "abcb"
                                    << "" << NotFound;
        QTest::newRow("empty in empty") << ""
                                        << "" << NotFound;
        // A null string is treated like an empty one.
        QTest::newRow("null text") << "abcb" << QString() << NotFound;
        QTest::newRow("longer than receiver") << "abc"
                                              << "abcd" << NotFound;
        // The emoji takes two UTF-16 code units, so b is at 2: positions count code units, not
        // visible characters.
        QTest::newRow("surrogate pairs") << "\U0001F600b"
                                         << "b" << qint64(2);
    }
    void posString()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, text);
        QFETCH(qint64, position);
        // The test slot has the same name and would hide the helper, so the call names the
        // namespace.
        QCOMPARE(DownloadManager::posString(receiver, text), position);
    }

    void findSubstrings_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<qint64>("count");
        // The result counts list elements that occur, not occurrences: "banana" has three a's, yet
        // each "a" in the list adds one, x and the empty text add none, and the sum is 2.
        QTest::newRow("repeats count twice, empty never")
            << "banana" << QStringList{"a", "x", "a", ""} << qint64(2);
        // Each element is looked up in the whole receiver, so matches may share letters: an, na
        // and nan are all found.
        QTest::newRow("overlapping elements")
            << "banana" << QStringList{"an", "na", "nan"} << qint64(3);
        QTest::newRow("case matters") << "banana" << QStringList{"A", "B"} << qint64(0);
        QTest::newRow("no elements") << "banana" << QStringList{} << qint64(0);
        // Even an empty receiver does not contain the empty text.
        QTest::newRow("empty receiver") << "" << QStringList{"", "a"} << qint64(0);
    }
    void findSubstrings()
    {
        QFETCH(QString, receiver);
        QFETCH(QStringList, texts);
        QFETCH(qint64, count);
        QCOMPARE(DownloadManager::findSubstrings(receiver, texts), count);
    }

    void substrings_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("separator");
        // The optional tells a separator that was not found (absent) from one with nothing on that
        // side (an empty string).
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<std::optional<QString>>("after");
        // The split is at the first point; at the last one it would give name.tar and gz.
        QTest::newRow("first point")
            << "name.tar.gz"
            << "." << std::optional<QString>("name") << std::optional<QString>("tar.gz");
        QTest::newRow("missing") << "name"
                                 << "." << absent << absent;
        QTest::newRow("empty separator") << "name"
                                         << "" << absent << absent;
        QTest::newRow("null separator") << "name" << QString() << absent << absent;
        // The separator is found at position 0, so the part before it is empty, not absent.
        QTest::newRow("at the start")
            << "name"
            << "n" << std::optional<QString>("") << std::optional<QString>("ame");
        QTest::newRow("at the end")
            << "name"
            << "e" << std::optional<QString>("nam") << std::optional<QString>("");
        // With the separator filling the whole receiver, both sides are empty but present.
        QTest::newRow("whole receiver")
            << "name"
            << "name" << std::optional<QString>("") << std::optional<QString>("");
        // Only the slash splits; the point and the hyphen after it stay in the second part.
        QTest::newRow("longer separator") << "application/vnd.ms-excel"
                                          << "/" << std::optional<QString>("application")
                                          << std::optional<QString>("vnd.ms-excel");
    }
    void substrings()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, separator);
        QFETCH(std::optional<QString>, before);
        QFETCH(std::optional<QString>, after);
        // Both sides go through shown(), so a failure prints readable text for absent and empty
        // results.
        QCOMPARE(shown(substringBefore(receiver, separator)), shown(before));
        QCOMPARE(shown(substringAfter(receiver, separator)), shown(after));
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        // An empty replacement deletes until nothing is left to delete.
        QTest::newRow("deletion joins a new occurrence") << "aabb"
                                                         << "ab"
                                                         << ""
                                                         << "";
        // The first deletion takes abcd from the middle and leaves abc + dd = abcdd; the second
        // takes the abcd formed by the join and leaves d.
        QTest::newRow("joined across a long text") << "abcabcddd"
                                                   << "abcd"
                                                   << ""
                                                   << "d";
        // Each deletion joins the next pair: aaabbb, aabb, ab, then nothing.
        QTest::newRow("joined twice") << "aaabbb"
                                      << "ab"
                                      << ""
                                      << "";
        // One deletion leaves a single a, which is too short to match again.
        QTest::newRow("overlap deletes down to one") << "aaa"
                                                     << "aa"
                                                     << ""
                                                     << "a";
        // Here the deletions join x and y, which form no new occurrence.
        QTest::newRow("separate occurrences") << "xabyab"
                                              << "ab"
                                              << ""
                                              << "xy";
        QTest::newRow("delete missing") << "abc"
                                        << "q"
                                        << ""
                                        << "abc";
        // A loop that deletes while the text can be found would never end on an empty text, so it
        // has to count as not found.
        QTest::newRow("delete empty text") << "abc"
                                           << ""
                                           << ""
                                           << "abc";
        // A null replacement takes the repeating path like an empty one; a single pass would leave
        // ab.
        QTest::newRow("null replacement deletes") << "aabb"
                                                  << "ab" << QString() << "";
        // A non-empty replacement makes a single pass.
        QTest::newRow("single pass") << "aabb"
                                     << "ab"
                                     << "x"
                                     << "axb";
        // The result baba contains ab again, formed where the two inserted pieces meet, and it
        // stays.
        QTest::newRow("inserted text not searched") << "abab"
                                                    << "ab"
                                                    << "ba"
                                                    << "baba";
        // The match at 0 becomes a and the last a is kept, giving aa. It is not searched again,
        // though it equals the text.
        QTest::newRow("non-overlapping, left to right") << "aaa"
                                                        << "aa"
                                                        << "a"
                                                        << "aa";
        QTest::newRow("underscores") << "my_file_name"
                                     << "_"
                                     << " "
                                     << "my file name";
        QTest::newRow("colon") << "a:b"
                               << ":"
                               << "-"
                               << "a-b";
        QTest::newRow("replace missing") << "abc"
                                         << "q"
                                         << "x"
                                         << "abc";
        // No x is put between the characters, as QString::replace would do for an empty text.
        QTest::newRow("replace empty text") << "abc"
                                            << ""
                                            << "x"
                                            << "abc";
        QTest::newRow("case matters") << "aBc"
                                      << "b"
                                      << "x"
                                      << "aBc";
    }
    void replaceAll()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, text);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QCOMPARE(replaceAllString(receiver, text, replacement), result);
        // Rows with an empty or null replacement also run deleteAllString, so the two helpers must
        // agree on every deletion.
        if (replacement.isEmpty())
            QCOMPARE(deleteAllString(receiver, text), result);
    }
};

QTEST_APPLESS_MAIN(StringHelpersTest)
#include "StringHelpersTest.moc"
