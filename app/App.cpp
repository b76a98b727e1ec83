#include "app/App.h"

#include "core/Config.h"
#include "lib/FileUtil.h"
#include "statusbar/UIStatusBar.h"
#include "ui/UIMainWindow.h"

#include <QTranslator>

#include <memory>

class App::Impl
{
public:
    explicit Impl(App* q) : q(q) {}

    App* q;
};

App::App(int& argc, char** argv) : QApplication(argc, argv), impl(new Impl(this))
{
    Config::load();
}

App::~App()
{
    Config::save();
    delete impl;
}

int App::run()
{
    // Both translations are optional files beside the working directory.
    auto qtTranslator = std::make_unique<QTranslator>();
    if (isFile(QStringLiteral("translations/qt_ja.qm")))
        qtTranslator->load(QStringLiteral("qt_ja"), QStringLiteral("translations"));
    installTranslator(qtTranslator.get());

    auto mainTranslator = std::make_unique<QTranslator>();
    mainTranslator->load(QStringLiteral("translations/main_ja"));
    installTranslator(mainTranslator.get());

    int result = 0;
    {
        auto window = std::make_unique<UIMainWindow>();
        window->start();
        setStyleSheet(readTextFile(QStringLiteral(":/res/style.qss"), 1));
        window->show();
        if (!Config::loadNotice().isEmpty())
            UIStatusBar::showWarning(Config::loadNotice(), 30000);
        result = exec();
    }
    return result;
}
