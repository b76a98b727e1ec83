/*
 * Drives the settings dialog through its child widgets and checks the result in gConfig, the
 * global settings that the dialog and its pages work on. init() resets them before every test, so
 * a row or suffix left by one test doesn't reach the next. The dialog takes its starting row from
 * gConfig.lastConfigRow while it is constructed, so a test has to set that value before it creates
 * a Dialog.
 */
#include "core/Config.h"
#include "StatusProbe.h"
#include "dialogs/UIConfigIgnoreFolder.h"
#include "dialogs/UIConfigSuffixEdit.h"
#include "dialogs/UIDialogConfig.h"
#include "tests/common/Settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

class TestDialogConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstOpeningShowsSuffixPage();
    void selectionIsRememberedAndSaved();
    void rowOutsideListSelectsNothing_data();
    void rowOutsideListSelectsNothing();
    void escapeKeepsPageChanges();

private:
    StatusProbe status;
};

namespace {

struct Dialog
{
    // Has to stay the first member: the initializers below search it for its children.
    UIDialogConfig dialog{nullptr};
    QListWidget* list = dialog.findChild<QListWidget*>(QStringLiteral("listWidget"));
    QWidget* suffixPage = dialog.findChild<UIConfigSuffixEdit*>(QStringLiteral("configSuffixEdit"));
    QWidget* folderPage = dialog.findChild<UIConfigIgnoreFolder*>(QStringLiteral("ignoreFolder"));
};

} // namespace

void TestDialogConfig::init()
{
    TestSettings::reset();
}

void TestDialogConfig::firstOpeningShowsSuffixPage()
{
    Dialog d;
    QCOMPARE(d.dialog.windowTitle(), QStringLiteral("設定"));
    QCOMPARE(d.list->count(), 2);
    QCOMPARE(d.list->item(0)->text(), QStringLiteral("拡張子の設定"));
    QCOMPARE(d.list->item(1)->text(), QStringLiteral("除外フォルダーパス"));
    QCOMPARE(d.list->currentRow(), 0);
    QVERIFY(d.list->item(0)->isSelected());
    // isHidden() works here although the dialog is never shown; isVisible() would be false for
    // both pages.
    QVERIFY(!d.suffixPage->isHidden());
    QVERIFY(d.folderPage->isHidden());
}

void TestDialogConfig::selectionIsRememberedAndSaved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        Dialog d;
        d.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
        const QRect rect = d.list->visualItemRect(d.list->item(1));
        // An item view takes mouse events on its viewport, and visualItemRect() uses the
        // viewport's coordinates.
        QTest::mouseClick(d.list->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(gConfig.lastConfigRow, 1);
        QVERIFY(d.suffixPage->isHidden());
        QVERIFY(!d.folderPage->isHidden());
    }
    {
        Dialog d;
        QCOMPARE(d.list->currentRow(), 1);
        QVERIFY(d.suffixPage->isHidden());
        QVERIFY(!d.folderPage->isHidden());
    }
    QVERIFY(Config::save());
    QFile file(Config::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A missing key or unreadable JSON gives -1, which can't pass for the saved row.
    QCOMPARE(
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("lastConfigRow")).toInt(-1), 1);
    // Leave the temporary directory before it is deleted, since Windows won't remove a current
    // directory.
    QDir::setCurrent(before);
}

void TestDialogConfig::rowOutsideListSelectsNothing_data()
{
    QTest::addColumn<int>("row");
    // Rows 0 and 1 exist, so 2 is the first one past the end.
    QTest::addRow("past the end") << 2;
    QTest::addRow("negative") << -1;
}

void TestDialogConfig::rowOutsideListSelectsNothing()
{
    QFETCH(int, row);
    gConfig.lastConfigRow = row;
    Dialog d;
    QCOMPARE(d.list->currentRow(), -1);
    QVERIFY(d.list->selectedItems().isEmpty());
    QVERIFY(!d.suffixPage->isHidden());
    QVERIFY(!d.folderPage->isHidden());
    // Opening without a selection must not write the list's -1 back over the stored row; only the
    // real choice of row 1 below changes it.
    QCOMPARE(gConfig.lastConfigRow, row);
    d.list->setCurrentRow(1);
    QCOMPARE(gConfig.lastConfigRow, 1);
    QVERIFY(d.suffixPage->isHidden());
}

void TestDialogConfig::escapeKeepsPageChanges()
{
    Dialog d;
    d.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d.dialog));
    auto* edit = d.suffixPage->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    QTest::keyClicks(edit, QStringLiteral("txt"));
    QTest::mouseClick(d.suffixPage->findChild<QPushButton*>(QStringLiteral("button_p")), Qt::LeftButton);
    // The line edit doesn't use Escape, so the key reaches the dialog and rejects it. The button
    // has already put the suffix into gConfig, and rejecting doesn't take it out.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(d.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(gConfig.suffixes, (QStringList{"cpp", "h", "txt"}));
}

QTEST_MAIN(TestDialogConfig)
#include "tst_dialogconfig.moc"
