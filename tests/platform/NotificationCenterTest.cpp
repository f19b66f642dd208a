/*
 * Checks that a post reaches observers by name and sender before it returns, that observers may be
 * added and removed while a post runs, and that Details keeps its keys in insertion order. Each
 * centre test registers lambdas that append to a local list, posts, and compares the list at once.
 * The lambdas capture locals by reference, so the centre must not call them after the test
 * function ends.
 */
#include "platform/NotificationCenter.h"

#include <QTest>

class NotificationCenterTest : public QObject {
    Q_OBJECT

private slots:
    void postDeliversSynchronouslyToMatchingObservers()
    {
        NotificationCenter center;
        QObject first;
        QObject second;
        QStringList seen;
        center.addObserver(QStringLiteral("Change"), nullptr, [&](const Notification& n) {
            seen << QStringLiteral("any:%1").arg(n.userInfo.value(QStringLiteral("New")).toInt());
        });
        center.addObserver(QStringLiteral("Change"), &first,
                           [&](const Notification&) { seen << QStringLiteral("first"); });
        center.addObserver(QStringLiteral("Other"), nullptr,
                           [&](const Notification&) { seen << QStringLiteral("other"); });

        // The sender is neither null nor `first`, so just the "Change" observer registered with a
        // null sender runs; null there matches any sender.
        center.post(QStringLiteral("Change"), &second, {{QStringLiteral("New"), 3}});
        QCOMPARE(seen, QStringList{QStringLiteral("any:3")});
        seen.clear();
        center.post(QStringLiteral("Change"), &first, {{QStringLiteral("New"), 4}});
        QCOMPARE(seen, (QStringList{QStringLiteral("any:4"), QStringLiteral("first")}));
    }

    void observersMayChangeTheCentreDuringAPost()
    {
        NotificationCenter center;
        QStringList seen;
        // Declared before the first observer because that lambda captures it by reference; the
        // real id is assigned further down, before the post reads it.
        NotificationCenter::ObserverId second = 0;
        center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
            seen << QStringLiteral("first");
            center.removeObserver(second);
            center.addObserver(QStringLiteral("N"), nullptr,
                               [&](const Notification&) { seen << QStringLiteral("late"); });
        });
        second = center.addObserver(QStringLiteral("N"), nullptr,
                                    [&](const Notification&) { seen << QStringLiteral("second"); });

        center.post(QStringLiteral("N"), nullptr);
        // The removed observer is skipped although its turn had not come, and the one added during
        // the post has to wait for a later post.
        QCOMPARE(seen, QStringList{QStringLiteral("first")});
    }

    void detailsKeepTheirOrder()
    {
        Details details{{QStringLiteral("Type"), QStringLiteral("HTTP Error")},
                        {QStringLiteral("HTTP Code"), 404}};
        details.insert(QStringLiteral("HTTP Message"), QStringLiteral("Not Found"));
        // Inserting an existing key changes its value but not its position: "Type" stays first
        // instead of moving behind "HTTP Message".
        details.insert(QStringLiteral("Type"), QStringLiteral("replaced in place"));
        QCOMPARE(details.keys(), (QStringList{QStringLiteral("Type"), QStringLiteral("HTTP Code"),
                                              QStringLiteral("HTTP Message")}));
        QCOMPARE(details.value(QStringLiteral("Type")).toString(),
                 QStringLiteral("replaced in place"));
        QVERIFY(!details.value(QStringLiteral("absent")).isValid());
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "NotificationCenterTest.moc"
