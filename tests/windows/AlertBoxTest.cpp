/*
 * Presents one critical alert and inspects the message box from the outside: texts, modality, its
 * single button and its end once answered. The test gets no handle from the presenter, so shownBox
 * looks for the box among the application's top-level windows.
 */
#include "app/controller/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

class AlertBoxTest : public QObject {
    Q_OBJECT

private:
    // Null when no message box is visible; one that is answered but not yet deleted does not
    // count.
    static QMessageBox* shownBox()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    void criticalPlainTextWithOneOkAndNoParent()
    {
        MessageBoxAlertPresenter presenter;
        presenter.presentCriticalAlert(QStringLiteral("Installed <b>as</b> default"),
                                       QStringLiteral("Line one.\n\n<i>%@</i> & more"));

        // The guarded pointer turns null when the box is deleted, which the last check relies on.
        QPointer<QMessageBox> box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), nullptr);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->text(), QStringLiteral("Installed <b>as</b> default"));
        QCOMPARE(box->informativeText(), QStringLiteral("Line one.\n\n<i>%@</i> & more"));
        const QList<QLabel*> labels = box->findChildren<QLabel*>();
        // The main and the informative text make two; labels without text, such as one holding an
        // icon, are passed over.
        int textLabels = 0;
        for (const QLabel* label : labels) {
            if (label->text().isEmpty())
                continue;
            ++textLabels;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(textLabels, 2);
        const QList<QAbstractButton*> buttons = box->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("OK"));

        // Nobody waits for the answer: the box goes away by itself once answered.
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QVERIFY(!box->isVisible());
        // The deletion is a posted event and no event loop runs here, so it is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull());
    }
};

QTEST_MAIN(AlertBoxTest)
#include "AlertBoxTest.moc"
