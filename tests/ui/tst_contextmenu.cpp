/*
 * Opens the file and folder context menus on a real tree and triggers their entries by position.
 * openMenu() sends the tree's context menu signal and works on the popup from a timer, because the
 * signal does not return until the menu closes. Commands act on the tree's selection, and their
 * results are read from the clipboard, gConfig or the row. The holder keeps the actions of the
 * latest menu, and it, the tree and the temporary folder are made anew for each test.
 */
#include "core/Config.h"
#include "lib/KvTreeWidget.h"
#include "tests/common/Settings.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "ui/ContextMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menus_data();
    void menus();
    void folderCommands();
    void fileCommandWithoutSelectionReports();
    void secondMenuReplacesFirst();
    void chooseCodeSetsHowTheFileIsRead();

private:
    // Opens the menu for `item` and runs `inMenu` while it is shown; closes it afterwards.
    void openMenu(QTreeWidgetItem* item, const std::function<void(QMenu*)>& inMenu);

    QTemporaryDir* dir = nullptr;
    KvTreeWidget* tree = nullptr;
    ItemFolder* folder = nullptr;
    std::unique_ptr<ContextMenu> holder;
};

void TestContextMenu::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    QDir(dir->path()).mkdir("src");
    QFile file(dir->filePath("src/main.cpp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("int main() {}\n");
    file.close();
    TestSettings::reset();

    tree = new KvTreeWidget;
    tree->setColumnCount(2);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    ScanSettings settings;
    settings.suffixes = QStringList{"cpp"};
    folder = new ItemFolder(dir->filePath("src"), settings, RowTargetSettings());
    tree->addTopLevelItem(folder);
    // A row under a collapsed folder has an empty visual rectangle, and openMenu() needs the file
    // row's position.
    folder->setExpanded(true);
    installFileContextMenu(tree, &holder);
    installFolderContextMenu(tree, &holder);
    tree->resize(400, 300);
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
}

void TestContextMenu::cleanup()
{
    // The holder goes before the tree its menus were installed on. Deleting the tree also deletes
    // the folder and file rows, so `folder` dangles until the next init().
    holder.reset();
    delete tree;
    delete dir;
}

void TestContextMenu::openMenu(QTreeWidgetItem* item, const std::function<void(QMenu*)>& inMenu)
{
    tree->setCurrentItem(item);
    bool ran = false;
    // The timer has to be set before the signal is sent: it fires in the menu's own event loop. If
    // no popup appears, `ran` stays false and the check below fails. That check returns from this
    // helper only, and the calling test goes on.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu) {
            inMenu(menu);
            ran = true;
            menu->close();
        }
    });
    emit tree->customContextMenuRequested(tree->visualItemRect(item).center());
    QVERIFY(ran);
}

void TestContextMenu::menus_data()
{
    QTest::addColumn<bool>("onFolder");
    QTest::addColumn<QStringList>("entries");
    // An empty string stands for a separator. Separators count as positions, so in the folder menu
    // "add to the ignored folders" is action 3, not 2.
    QTest::addRow("file") << false
                          << QStringList{"開く", "ファイルの場所を開く", "ファイル名をクリップボードにコピー",
                                         "", "文字コードを指定"};
    QTest::addRow("folder") << true
                            << QStringList{"フォルダーを開く", "フォルダーパスをクリップボードにコピー", "",
                                           "除外フォルダーパスに追加する"};
}

void TestContextMenu::menus()
{
    QFETCH(bool, onFolder);
    QFETCH(QStringList, entries);
    QTreeWidgetItem* item = onFolder ? static_cast<QTreeWidgetItem*>(folder) : folder->files().first();
    QStringList shown;
    openMenu(item, [&](QMenu* menu) {
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? QString() : action->text());
    });
    QCOMPARE(shown, entries);
}

void TestContextMenu::folderCommands()
{
    QSignalSpy view(&gConfig, &Config::viewStateChange);
    openMenu(folder, [](QMenu* menu) { menu->actions().at(1)->trigger(); });
    QCOMPARE(QApplication::clipboard()->text(), QDir::toNativeSeparators(folder->path));

    // The same folder is added twice. The second time changes nothing: one path in the list and
    // one viewStateChange.
    openMenu(folder, [](QMenu* menu) { menu->actions().at(3)->trigger(); });
    openMenu(folder, [](QMenu* menu) { menu->actions().at(3)->trigger(); });
    QCOMPARE(gConfig.ignorePaths, QStringList{folder->path});
    QCOMPARE(view.count(), 1);

    openMenu(folder->files().first(), [](QMenu* menu) { menu->actions().at(2)->trigger(); });
    QCOMPARE(QApplication::clipboard()->text(), QString("main.cpp"));
}

void TestContextMenu::fileCommandWithoutSelectionReports()
{
    // A known text on the clipboard shows that the command copied nothing, not even an empty name.
    QApplication::clipboard()->setText("untouched");
    openMenu(folder->files().first(), [this](QMenu* menu) {
        tree->clearSelection();
        // The test also fails if this warning does not come, so the command must report the
        // missing selection.
        QTest::ignoreMessage(QtWarningMsg, "選択アイテムエラー");
        menu->actions().at(2)->trigger();
    });
    QCOMPARE(QApplication::clipboard()->text(), QString("untouched"));

    openMenu(folder, [this](QMenu* menu) {
        tree->clearSelection();
        menu->actions().at(3)->trigger(); // adding to the ignore list stays silent
    });
    QVERIFY(gConfig.ignorePaths.isEmpty());
}

void TestContextMenu::secondMenuReplacesFirst()
{
    // A QPointer turns null when its object is deleted, so the first menu's action can be tested
    // after its end.
    QPointer<QAction> first;
    openMenu(folder, [&](QMenu* menu) { first = menu->actions().first(); });
    QVERIFY(first);
    openMenu(folder->files().first(), [](QMenu*) {});
    QVERIFY(!first); // deleted with the first menu
    // The file menu shows five actions, but the holder has three: the separator and the code
    // submenu are not counted. An action left from the folder menu would raise the number.
    QCOMPARE(holder->ownedActions.size(), 3);
}

void TestContextMenu::chooseCodeSetsHowTheFileIsRead()
{
    ItemFile* file = folder->files().first();
    QStringList shown;
    openMenu(file, [&](QMenu* menu) {
        QMenu* codes = menu->actions().last()->menu();
        QVERIFY(codes);
        for (QAction* action : codes->actions()) {
            shown << action->text();
            QVERIFY(!action->isChecked());
        }
        // Position 1 is EUC-JP. The ticks are checked before this, while the file has no chosen
        // code.
        codes->actions().at(1)->trigger();
    });
    QStringList six;
    // ASCII is missing from the list, so a file cannot be forced to be read as ASCII. The order
    // here is the order of the submenu.
    for (ECharacterCode code : {ECharacterCode::SJIS, ECharacterCode::EUC, ECharacterCode::JIS,
                                ECharacterCode::UTF8, ECharacterCode::UTF16LE, ECharacterCode::UTF16BE})
        six << characterCodeDisplayName(code);
    QCOMPARE(shown, six);
    QCOMPARE(file->chosenCode(), std::optional<ECharacterCode>(ECharacterCode::EUC));
    QCOMPARE(file->text(ItemFile::CodeColumn), six.at(1) + " (指定)");
    // The menu shows the choice when opened again.
    openMenu(file,
             [](QMenu* menu) { QVERIFY(menu->actions().last()->menu()->actions().at(1)->isChecked()); });
}

QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
