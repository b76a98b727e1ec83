/*
 * Drives a UICommandBar without a main window and checks it against the global gConfig in both
 * directions. Building the bar shows the stored settings, and using a control writes them back.
 * The bar's signals to the window stay silent until connectControls() is called, though settings
 * are written before that too. Controls are found by object name, so the tests depend on those
 * names. Since gConfig is shared, init() puts it in a known state before each test function.
 */
#include "core/Config.h"
#include "lib/KvCheckBox.h"
#include "lib/KvComboBox.h"
#include "tests/common/Settings.h"
#include "ui/UICommandBar.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestCommandBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showsStoredValuesWithoutWriting();
    void buttonsEmitOnlyAfterStart();
    void controlsWriteSettingsAndAskForRefresh();
    void unknownNamesShowFirstEntry();
    void keepChoicesForLineFeedsAndBom();
    void editorConfigModeTurnsTheTargetBoxesOff();

private:
    // Gives null when no child has both this name and this type. Callers use the result at once,
    // so a renamed control stops the test there.
    template <typename T> T* child(UICommandBar& bar, const char* name)
    {
        return bar.findChild<T*>(QLatin1String(name));
    }
};

void TestCommandBar::init()
{
    TestSettings::reset();
    // Neither value is the first entry of its box (Shift JIS and LF), so a box that failed to read
    // the setting would show the wrong text.
    gConfig.characterCode = "UTF16LE";
    gConfig.lineFeedCode = "CRLF";
    gConfig.ignoreFlag = true;
}

void TestCommandBar::showsStoredValuesWithoutWriting()
{
    UICommandBar bar;
    QCOMPARE(child<KvComboBox>(bar, "comboBox")->currentText(), QString("UTF-16LE"));
    // The box names the codes as the tree's code column does.
    auto* codes = child<KvComboBox>(bar, "comboBox");
    QCOMPARE(codes->count(), 7);
    // The item data holds the name that is stored in the settings, and the item text holds the
    // display name. Converting the first must give the second for each entry.
    for (int i = 0; i < codes->count(); ++i)
        QCOMPARE(codes->itemText(i),
                 characterCodeDisplayName(*characterCodeFromName(codes->itemData(i).toString())));
    QCOMPARE(child<KvComboBox>(bar, "comboBox_2")->currentText(), QString("CRLF"));
    QVERIFY(child<KvCheckBox>(bar, "checkBox")->isChecked());
    QVERIFY(!child<KvCheckBox>(bar, "checkBox_2")->isChecked());
    QCOMPARE(child<QPushButton>(bar, "button_convert")->text(), QString("変換"));
    QCOMPARE(gConfig.characterCode, QString("UTF16LE"));
}

void TestCommandBar::buttonsEmitOnlyAfterStart()
{
    UICommandBar bar;
    // The spies are attached before connectControls(), so a signal sent too early would be
    // counted.
    QSignalSpy select(&bar, &UICommandBar::selectFileFlag);
    QSignalSpy convert(&bar, &UICommandBar::buttonConvert);
    QSignalSpy view(&bar, &UICommandBar::viewStateChange);

    QTest::mouseClick(child<QPushButton>(bar, "button_all"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(bar, "button_convert"), Qt::LeftButton);
    child<KvCheckBox>(bar, "checkBox_BOM")->click();
    QCOMPARE(select.count() + convert.count() + view.count(), 0);
    QVERIFY(gConfig.BOM); // the setting is written all the same

    bar.connectControls();
    QTest::mouseClick(child<QPushButton>(bar, "button_all"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(bar, "button_uncheck"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(bar, "button_convert"), Qt::LeftButton);
    QCOMPARE(select.count(), 2);
    QCOMPARE(select.at(0).at(0).toBool(), true);
    QCOMPARE(select.at(1).at(0).toBool(), false);
    QCOMPARE(convert.count(), 1);
}

void TestCommandBar::controlsWriteSettingsAndAskForRefresh()
{
    UICommandBar bar;
    bar.connectControls();
    QSignalSpy view(&bar, &UICommandBar::viewStateChange);
    bool flagWhenAsked = false;
    // Runs inside the signal, so it records what a receiver would read from gConfig at that
    // moment. Checking the flag after the click would not show the order.
    connect(&bar, &UICommandBar::viewStateChange, [&] { flagWhenAsked = gConfig.ignoreAsciiFlag; });

    child<KvCheckBox>(bar, "checkBox_2")->click();
    QVERIFY(gConfig.ignoreAsciiFlag);
    QVERIFY(flagWhenAsked); // written before the window hears of it
    QCOMPARE(view.count(), 1);

    child<KvComboBox>(bar, "comboBox")->setCurrentText("EUC-JP");
    QCOMPARE(gConfig.characterCode, QString("EUC"));
    QCOMPARE(view.count(), 2);
    // Choosing the entry already shown changes nothing, so no second refresh is asked for.
    child<KvComboBox>(bar, "comboBox")->setCurrentText("EUC-JP");
    QCOMPARE(view.count(), 2);

    child<KvComboBox>(bar, "comboBox_2")->setCurrentText("CR");
    QCOMPARE(gConfig.lineFeedCode, QString("CR"));
    QCOMPARE(view.count(), 3); // a row's tint depends on the line feed too

    child<KvCheckBox>(bar, "checkBox_BOM")->click();
    QCOMPARE(view.count(), 4);
}

void TestCommandBar::unknownNamesShowFirstEntry()
{
    // Stored names are matched with their case: "UTF8" is a known name, "utf8" is not. The unknown
    // name stays in the settings, while the value read from it falls back to the first entry.
    gConfig.characterCode = "utf8";
    gConfig.lineFeedCode = "";
    UICommandBar bar;
    QCOMPARE(child<KvComboBox>(bar, "comboBox")->currentText(), QString("Shift JIS"));
    QCOMPARE(child<KvComboBox>(bar, "comboBox_2")->currentText(), QString("LF"));
    QCOMPARE(gConfig.characterCode, QString("utf8"));
    // What the conversion then uses is what the boxes show.
    QCOMPARE(gConfig.characterCodeValue(), ECharacterCode::SJIS);
    QCOMPARE(gConfig.lineFeedCodeValue(), ELineFeedCode::LF);
}

void TestCommandBar::keepChoicesForLineFeedsAndBom()
{
    {
        UICommandBar bar;
        auto* lineFeed = child<KvComboBox>(bar, "comboBox_2");
        QCOMPARE(lineFeed->itemText(lineFeed->count() - 1), QString("変更しない"));
        lineFeed->setCurrentText("変更しない");
        QCOMPARE(gConfig.lineFeedCode, QString("KEEP"));
        QCOMPARE(gConfig.lineFeedCodeValue(), ELineFeedCode::KEEP);

        // Unticked, ticked, then the middle state (keep).
        auto* bom = child<KvCheckBox>(bar, "checkBox_BOM");
        QCOMPARE(bom->checkState(), Qt::Unchecked);
        bom->click();
        QVERIFY(gConfig.BOM);
        QVERIFY(!gConfig.keepBOM);
        bom->click();
        QCOMPARE(bom->checkState(), Qt::PartiallyChecked);
        QVERIFY(gConfig.keepBOM);
        QVERIFY(!gConfig.BOM); // an older build reading the settings writes no BOM
        bom->click();
        QCOMPARE(bom->checkState(), Qt::Unchecked);
        QVERIFY(!gConfig.keepBOM);
        // From unticked, two clicks pass through ticked to the middle state, which leaves keepBOM
        // set for the second bar below.
        bom->click();
        bom->click();
    }
    // Shown again from the stored names.
    UICommandBar bar;
    QCOMPARE(child<KvComboBox>(bar, "comboBox_2")->currentText(), QString("変更しない"));
    QCOMPARE(child<KvCheckBox>(bar, "checkBox_BOM")->checkState(), Qt::PartiallyChecked);
}

// With .editorconfig deciding, the three boxes are off and say why; off again, they are back.
void TestCommandBar::editorConfigModeTurnsTheTargetBoxesOff()
{
    UICommandBar bar;
    const QList<QWidget*> boxes{child<QWidget>(bar, "comboBox"), child<QWidget>(bar, "comboBox_2"),
                                child<QWidget>(bar, "checkBox_BOM")};
    // The usual tooltips are kept to prove that leaving the mode restores them and does not just
    // clear the reason.
    QStringList tips;
    for (QWidget* box : boxes)
        tips << box->toolTip();
    bar.setEditorConfigMode(true);
    for (QWidget* box : boxes) {
        QVERIFY(!box->isEnabled());
        QVERIFY2(box->toolTip().contains(".editorconfig が決めます"), qPrintable(box->toolTip()));
    }
    // A run's end does not turn them on while .editorconfig decides.
    bar.setRunning(true);
    bar.setRunning(false);
    QVERIFY(!boxes.at(0)->isEnabled());
    bar.setEditorConfigMode(false);
    for (int i = 0; i < boxes.size(); ++i) {
        QVERIFY(boxes.at(i)->isEnabled());
        QCOMPARE(boxes.at(i)->toolTip(), tips.at(i));
    }
}

QTEST_MAIN(TestCommandBar)
#include "tst_commandbar.moc"
