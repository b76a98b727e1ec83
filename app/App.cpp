#include "app/App.h"

#include "core/Config.h"
#include "lib/FileUtil.h"
#include "statusbar/UIStatusBar.h"
#include "ui/UIMainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include <cstdio>

#include <memory>

namespace {

// Folders and files named on the command line (a file manager or the desktop entry hands them
// over), made absolute like dropped paths; names that do not exist are reported and left out.
QStringList commandLinePaths()
{
    QStringList paths;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        if (info.exists())
            paths.append(QDir::cleanPath(info.absoluteFilePath()));
        else
            std::fprintf(stderr, "ruvex: no such file or folder: %s\n",
                         QFile::encodeName(argument).constData());
    }
    return paths;
}

} // namespace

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
    // Both translations are optional files beside the working directory; whether they loaded
    // does not matter, the built-in texts stand in. Qt's own texts also come from the folder
    // beside the program, where the Windows packages put them.
    auto qtTranslator = std::make_unique<QTranslator>();
    if (isFile(QStringLiteral("translations/qt_ja.qm")))
        static_cast<void>(qtTranslator->load(QStringLiteral("qt_ja"), QStringLiteral("translations")));
    else
        static_cast<void>(qtTranslator->load(QStringLiteral("qtbase_ja"),
                                             applicationDirPath() + QStringLiteral("/translations")));
    installTranslator(qtTranslator.get());

    auto mainTranslator = std::make_unique<QTranslator>();
    static_cast<void>(mainTranslator->load(QStringLiteral("translations/main_ja")));
    installTranslator(mainTranslator.get());

    int result = 0;
    {
        auto window = std::make_unique<UIMainWindow>();
        window->start();
        window->listPaths(commandLinePaths());
        setStyleSheet(readTextFile(QStringLiteral(":/res/style.qss"), 1));
        window->show();
        if (!Config::loadNotice().isEmpty())
            UIStatusBar::showWarning(Config::loadNotice(), 30000);
        result = exec();
    }
    return result;
}
