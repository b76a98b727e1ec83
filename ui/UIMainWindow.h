#pragma once

#include <QMainWindow>

class UIMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit UIMainWindow(QWidget* parent = nullptr);
    ~UIMainWindow() override;

    static UIMainWindow* instance;

    // Finishes the set-up from the settings, then emits signal_start.
    void start();

signals:
    void signal_start();
    void signal_closeWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Impl;
    Impl* impl;
};
