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

signals:
    void selectFileFlag(bool);
    void viewStateChange();
    void buttonConvert();

private:
    class Impl;
    Impl* impl;
};
