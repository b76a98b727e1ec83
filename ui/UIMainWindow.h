#pragma once

#include "lib/KvTreeWidget.h"

#include <QMainWindow>

class UIMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit UIMainWindow(QWidget* parent = nullptr);
    ~UIMainWindow() override;

    static UIMainWindow* instance;

    // Finishes the set-up from the settings, starts the scan worker, then emits signal_start. The
    // listing remembered from the last session starts once the window has painted.
    void start();

    // Lists the paths as a drop of them would: replaces the list and the last input. The
    // `missing` names (given but not found) are counted and listed with what could not be read.
    void listPaths(const QStringList& paths, const QStringList& missing = {});

    void openSettings();
    void openInfo();

signals:
    void signal_start();
    void signal_closeWindow();

protected:
    // The first paint starts the listing remembered from the last session.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Impl;
    Impl* impl;
};
