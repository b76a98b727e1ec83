#pragma once

#include <QWidget>

// The row of controls below the tree: tick buttons, filter switches, target code, line feed,
// BOM and the convert button. Its switches write their settings fields at once.
class UICommandBar : public QWidget
{
    Q_OBJECT

public:
    explicit UICommandBar(QWidget* parent = nullptr);
    ~UICommandBar() override;

    // From now on the buttons and the switches that change the view emit the signals below; the
    // window calls it once it has connected to them. The switches write their settings before.
    void connectControls();
    // During a convert run the tick buttons, convert and the settings the run reads are off.
    void setRunning(bool running);
    // Convert waits for the end of a listing, so no run takes a half-listed tree.
    void setListing(bool listing);
    // With each file's .editorconfig deciding, the code, line-feed and BOM boxes do not apply:
    // they are off and say so.
    void setEditorConfigMode(bool on);
    // Ticks the BOM box, as a click that lands on 付ける would: the files get a BOM.
    void addBom();

signals:
    void selectFileFlag(bool);
    // Tick the shown files a run would change (the tinted rows) and clear the others.
    void selectTinted();
    void viewStateChange();
    void buttonConvert();

private:
    class Impl;
    Impl* impl;
};
