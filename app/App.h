#pragma once

#include <QApplication>
#include <QStringList>

// Where Qt's Japanese translation is looked for, first found first.
QStringList qtTranslationFolders();

// Loads the settings when constructed and saves them when destroyed.
class App : public QApplication
{
    Q_OBJECT

public:
    App(int& argc, char** argv);
    ~App() override;

    int run();

private:
    class Impl;
    Impl* impl;
};
