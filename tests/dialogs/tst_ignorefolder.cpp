/*
 * Works the page UIConfigIgnoreFolder through drops, typed text, the folder chooser and the remove
 * button, then checks that gConfig.ignorePaths, the list rows and the messages agree. gConfig is
 * global and the page shows what it held at construction, so tests set it before they build the
 * page. The configuration keeps the order of adding while the list is sorted, so the two are
 * compared separately. The temporary folder and the status bar are shared by all tests, and init()
 * brings the state back to a known start before each one.
 */
#include "StatusProbe.h"
#include "core/Config.h"
#include "dialogs/UIConfigIgnoreFolder.h"
#include "tests/common/Settings.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

class TestIgnoreFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void drop_data();
    void drop();
    void textIsAcceptedOverListButDropsNothing();
    void typedPath_data();
    void typedPath();
    void typedNameOrRelativePath_data();
    void typedNameOrRelativePath();
    void chooserAddsFolder();
    void removeTakesCurrentRow();
    void removeWithoutCurrentWarns();

private:
    // One folder serves the whole run and is deleted with the test object.
    QTemporaryDir dir;
    // Lives as long as the test object, so a message left by one test would still be there in the
    // next if init() did not clear it.
    StatusProbe status;

    // Joins without cleaning, so a spelling such as "a/../b/" reaches the page as it is written in
    // the table.
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QStringList paths(const QStringList& names) const
    {
        QStringList list;
        for (const QString& name : names)
            list << path(name);
        return list;
    }
};

namespace {

QStringList rows(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QListWidget* listOf(const UIConfigIgnoreFolder& page)
{
    return page.findChild<QListWidget*>(QStringLiteral("listWidget"));
}

} // namespace

// Qt Test runs this before each test function and again before each data row. Repeating it is
// harmless: mkpath() succeeds on a folder that exists, and the file is merely emptied.
void TestIgnoreFolder::init()
{
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("a"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    QFile file(path(QStringLiteral("f.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    TestSettings::reset();
    // Clears the previous test's message; removeTakesCurrentRow() expects an empty text as proof
    // that nothing was posted.
    UIStatusBar::showMessage(QString(), -1);
}

// The last column holds what is appended to the configuration, including duplicates.
void TestIgnoreFolder::drop_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QStringList>("added");
    QTest::addRow("one folder") << QStringList{} << QStringList{"a"} << QStringList{"a"};
    // The file is skipped and the drop order is kept: the configuration gets b, a while the list
    // shows a, b.
    QTest::addRow("two folders and a file")
        << QStringList{} << QStringList{"b", "f.txt", "a"} << QStringList{"b", "a"};
    // A drop does not look for duplicates: the configuration ends with a twice. Typing the same
    // path is refused instead, see typedPath_data().
    QTest::addRow("folder already listed") << QStringList{"a"} << QStringList{"a"} << QStringList{"a"};
    // A path that does not exist is still taken, unlike the file in the row above.
    QTest::addRow("missing folder") << QStringList{} << QStringList{"gone"} << QStringList{"gone"};
    // An empty entry would hide every folder of the tree.
    QTest::addRow("web link") << QStringList{} << QStringList{"https://example.com/a"} << QStringList{};
    QTest::addRow("web link beside a folder")
        << QStringList{} << QStringList{"https://example.com/a", "b"} << QStringList{"b"};
}

void TestIgnoreFolder::drop()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, added);
    gConfig.ignorePaths = paths(listed);
    UIConfigIgnoreFolder page(nullptr);
    QListWidget* list = listOf(page);

    // "http..." stays a web address; any other name is a path inside the temporary folder.
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls << (name.startsWith(QLatin1String("http")) ? QUrl(name) : QUrl::fromLocalFile(path(name)));
    // The events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns after the event is handled, so the result can be checked at once.
    QApplication::sendEvent(list, &drop);

    const QStringList expected = paths(listed) + paths(added);
    QCOMPARE(gConfig.ignorePaths, expected);
    QStringList sorted = expected;
    sorted.sort();
    QCOMPARE(rows(list), sorted);
    for (int i = 0; i < list->count(); ++i)
        QVERIFY(!list->item(i)->text().isEmpty());
}

void TestIgnoreFolder::textIsAcceptedOverListButDropsNothing()
{
    UIConfigIgnoreFolder page(nullptr);
    QListWidget* list = listOf(page);
    QMimeData data;
    // It looks like a path but carries no URL list, so the drop has nothing to add.
    data.setText(QStringLiteral("C:/work"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    QVERIFY(gConfig.ignorePaths.isEmpty());
    QCOMPARE(list->count(), 0);
}

void TestIgnoreFolder::typedPath_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("status"); // how the status bar's text starts
    QTest::addRow("folder") << QStringList{} << "a" << QStringList{"a"} << "除外フォルダーに追加しました: ";
    // The path is cleaned before it is stored: "a/../b/" becomes "b", without dots or the closing
    // slash.
    QTest::addRow("spelt with dots and a slash")
        << QStringList{} << "a/../b/" << QStringList{"b"} << "除外フォルダーに追加しました: ";
    QTest::addRow("already listed") << QStringList{"a"} << "a" << QStringList{} << "登録済みです: ";
    // An existing file gets the same answer as a missing folder.
    QTest::addRow("a file") << QStringList{} << "f.txt" << QStringList{} << "フォルダーが見つかりません: ";
    QTest::addRow("missing") << QStringList{} << "gone" << QStringList{} << "フォルダーが見つかりません: ";
}

void TestIgnoreFolder::typedPath()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, typed);
    QFETCH(QStringList, added);
    QFETCH(QString, status);
    gConfig.ignorePaths = paths(listed);
    UIConfigIgnoreFolder page(nullptr);
    auto* edit = page.findChild<QLineEdit*>(QStringLiteral("lineEdit_path"));
    edit->setText(path(typed));
    // The Return key has to add the path just as button_add does, which typedNameOrRelativePath()
    // clicks.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(gConfig.ignorePaths, paths(listed) + paths(added));
    QCOMPARE(listOf(page)->count(), listed.size() + added.size());
    // The fetched column hides the member of the same name, hence this->. Only the start is
    // compared, so the table need not hold the rest of the message.
    QVERIFY2(this->status.text().startsWith(status), qPrintable(this->status.text()));
    // Added: the field is ready for the next path; refused: the text stays to be mended.
    QCOMPARE(edit->text(), added.isEmpty() ? path(typed) : QString());
}

// Names and relative paths are kept as typed; what could match nothing is refused on the page.
void TestIgnoreFolder::typedNameOrRelativePath_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("reason"); // the refusal shown on the page
    QTest::addRow("name") << QStringList{} << "build" << "build" << "";
    // Blanks around the name are trimmed; the leading dot belongs to it and stays.
    QTest::addRow("hidden name") << QStringList{} << " .vs " << ".vs" << "";
    QTest::addRow("relative path") << QStringList{} << "./src/gen/" << "src/gen" << "";
    // "obj/" is reduced to "obj", which is listed already: nothing is added, yet the page shows no
    // refusal.
    QTest::addRow("same name again") << QStringList{"obj"} << "obj/" << "" << "";
    QTest::addRow("empty") << QStringList{} << "" << ""
                           << "除外するフォルダーの名前かパスを入力してください";
    QTest::addRow("wildcard") << QStringList{} << "*.obj" << ""
                              << "* ? [ ] は使えません。フォルダーの名前かパスを入力してください: *.obj";
    QTest::addRow("climbs out") << QStringList{} << "../x" << ""
                                << "リストアップしたフォルダーの外を指しているため、どのフォルダーにも当てはまりません: ../x";
    QTest::addRow("whole disk") << QStringList{} << "/" << "" << "すべてのフォルダーが除外されてしまうため追加しません: /";
}

void TestIgnoreFolder::typedNameOrRelativePath()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, typed);
    QFETCH(QString, added);
    QFETCH(QString, reason);
    gConfig.ignorePaths = listed;
    UIConfigIgnoreFolder page(nullptr);
    // isVisible() is false for a child of a window that was never shown, so the rows with a reason
    // would fail without this.
    page.show();
    auto* edit = page.findChild<QLineEdit*>(QStringLiteral("lineEdit_path"));
    edit->setText(typed);
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("button_add")), Qt::LeftButton);
    const QStringList expected = added.isEmpty() ? listed : listed + QStringList{added};
    QCOMPARE(gConfig.ignorePaths, expected);
    // No row ends with more than one entry, so the list's sorting can't change the order here.
    QCOMPARE(rows(listOf(page)), expected);
    auto* refusal = page.findChild<QLabel*>(QStringLiteral("label_refusal"));
    QCOMPARE(refusal->isVisible(), !reason.isEmpty());
    if (!reason.isEmpty())
        QCOMPARE(refusal->text(), reason);
}

void TestIgnoreFolder::chooserAddsFolder()
{
    UIConfigIgnoreFolder page(nullptr);
    // Queued before the click, which blocks while the chooser is open; the timer then runs in the
    // chooser's event loop.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        chooser->setDirectory(dir.path());
        chooser->selectFile(path("b"));
        // QFileDialog::accept() is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("button_choose")), Qt::LeftButton);
    QCOMPARE(gConfig.ignorePaths, paths({"b"}));
    QCOMPARE(rows(listOf(page)), paths({"b"}));
}

void TestIgnoreFolder::removeTakesCurrentRow()
{
    gConfig.ignorePaths = paths({"b", "a", "b"});
    UIConfigIgnoreFolder page(nullptr);
    QListWidget* list = listOf(page);
    QCOMPARE(rows(list), paths({"a", "b", "b"}));
    // Rows are not indexes into the configuration. Row 2 is the second b of a, b, b; taking index
    // 2 out of b, a, b would leave b, a, but a, b is expected. Only one of the two equal entries
    // may go.
    list->setCurrentRow(2);
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("button_m")), Qt::LeftButton);
    QCOMPARE(gConfig.ignorePaths, paths({"a", "b"}));
    QCOMPARE(rows(list), paths({"a", "b"}));
    QCOMPARE(status.text(), QString());
}

void TestIgnoreFolder::removeWithoutCurrentWarns()
{
    gConfig.ignorePaths = paths({"a"});
    UIConfigIgnoreFolder page(nullptr);
    // A newly built page has no current row, so the click must remove nothing and post a warning
    // instead.
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("button_m")), Qt::LeftButton);
    QCOMPARE(status.text(), QStringLiteral("アイテムを選択してください"));
    // msec() gives -1 when no timer is running, so this also fails if the warning would never time
    // out.
    QCOMPARE(status.msec(), 10000);
    QCOMPARE(gConfig.ignorePaths, paths({"a"}));
    QCOMPARE(listOf(page)->count(), 1);
}

QTEST_MAIN(TestIgnoreFolder)
#include "tst_ignorefolder.moc"
