/*
 * Sends a tree widget key, mouse and drop events and checks what its replaceable handlers and its
 * itemClicked signal make of them. Keys go to the tree itself, presses go to its viewport, and a
 * drop is passed straight to dropEvent. The key and mouse tests wait until the window is exposed
 * before they send input.
 */
#include "lib/KvTreeWidget.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

class TestKvTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    void arrowKeysReportTheCurrentRow();
    void pressHandlerCanConsumeThePress();
    void dropIsLeftToTheHandler();
};

void TestKvTreeWidget::arrowKeysReportTheCurrentRow()
{
    // Lets the spy store the item pointer in a QVariant, from which value<QTreeWidgetItem*>()
    // reads it back.
    qRegisterMetaType<QTreeWidgetItem*>();
    KvTreeWidget tree;
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy clicked(&tree, &QTreeWidget::itemClicked);
    // Even an empty tree reports the key: one click with a null item and column 0, so a slot on
    // itemClicked has to cope with null.
    QTest::keyClick(&tree, Qt::Key_Up);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<QTreeWidgetItem*>(), nullptr);
    QCOMPARE(clicked.at(0).at(1).toInt(), 0);

    auto* first = new QTreeWidgetItem(&tree, {"first"});
    auto* last = new QTreeWidgetItem(&tree, {"last"});
    tree.setCurrentItem(first);
    // Forgets the click from the empty tree, so the 2 below counts just the two Down presses;
    // Right adds none.
    clicked.clear();
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier); // on the last row already
    QTest::keyClick(&tree, Qt::Key_Right);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(0).at(0).value<QTreeWidgetItem*>(), last);
    QCOMPARE(clicked.at(1).at(0).value<QTreeWidgetItem*>(), last);
}

void TestKvTreeWidget::pressHandlerCanConsumeThePress()
{
    KvTreeWidget tree;
    tree.resize(200, 200);
    auto* first = new QTreeWidgetItem(&tree, {"first"});
    auto* second = new QTreeWidgetItem(&tree, {"second"});
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.setCurrentItem(first);
    // visualItemRect() answers in viewport coordinates, which is why the presses go to the
    // viewport and not to the tree.
    const QPoint onSecond = tree.visualItemRect(second).center();

    tree.mousePressEventHandler = [](QMouseEvent*) {
        return true;
    };
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, onSecond);
    QCOMPARE(tree.currentItem(), first);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, onSecond);

    tree.mousePressEventHandler = [](QMouseEvent*) {
        return false;
    };
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, onSecond);
    QCOMPARE(tree.currentItem(), second);
}

void TestKvTreeWidget::dropIsLeftToTheHandler()
{
    // Makes the protected event functions public, so the test can call dropEvent without a real
    // drag.
    struct Tree : KvTreeWidget
    {
        using KvTreeWidget::dragMoveEvent;
        using KvTreeWidget::dropEvent;
    } tree;
    tree.setDragDropMode(QAbstractItemView::InternalMove);
    new QTreeWidgetItem(&tree, {"row"});
    QMimeData data;
    data.setText("x");
    QDropEvent drop(QPointF(1, 1), Qt::MoveAction, &data, Qt::LeftButton, {});
    tree.dropEvent(&drop);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QVERIFY(!drop.isAccepted());

    int moves = 0, drops = 0;
    tree.dragMoveEventHandler = [&](QDragMoveEvent*) {
        ++moves;
    };
    // With only the move handler set, a drop must not end up there.
    tree.dropEvent(&drop);
    QCOMPARE(drops + moves, 0);
    tree.dropEventHandler = [&](QDropEvent*) {
        ++drops;
    };
    tree.dropEvent(&drop);
    QCOMPARE(drops, 1);
    QCOMPARE(moves, 0);
}

QTEST_MAIN(TestKvTreeWidget)
#include "tst_kvtreewidget.moc"
