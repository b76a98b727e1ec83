#include "app/App.h"

#include "app/ExitSignals.h"
#include "core/Config.h"
#include "jobs/RunJournal.h"
#include "lib/FileUtil.h"
#include "statusbar/UIStatusBar.h"
#include "ui/UIMainWindow.h"
#include "windowtext/WindowText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

// Folders and files named on the command line (a file manager or the desktop entry hands them
// over), made absolute like dropped paths; names that do not exist go to `missing`.
QStringList commandLinePaths(QStringList& missing)
{
    QStringList paths;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    arguments.removeOne(QStringLiteral("--"));
    for (const QString& argument : qAsConst(arguments)) {
        const QFileInfo info(argument);
        if (info.exists())
            paths.append(QDir::cleanPath(info.absoluteFilePath()));
        else
            missing.append(argument);
    }
    return paths;
}

QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

// A notice that waits until the user has read it: the listing at start soon replaces any
// message of the status bar.
void showLoadNotice(QWidget* window, const QString& notice, const QString& title = QStringLiteral("ruvex: 設定ファイル"),
                    const QString& name = QStringLiteral("dialog_settingsNotice"))
{
    auto* box = new QDialog(window);
    box->setObjectName(name);
    box->setWindowTitle(title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* icon = new QLabel(box);
    icon->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* text = new QLabel(notice, box);
    text->setObjectName(QStringLiteral("label_notice"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(row);
    layout->addWidget(buttons);
    box->resize(480, box->sizeHint().height());
    box->show();
}

} // namespace

QStringList qtTranslationFolders()
{
    // Qt's own folder where Qt is installed system-wide, and the folder beside the program
    // where Qt travels with it (Windows); the working directory's for a build tree.
    return {qtTranslationsPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
            QStringLiteral("translations")};
}

class App::Impl
{
public:
    explicit Impl(App* q) : q(q) {}

    App* q;
};

App::App(int& argc, char** argv) : QApplication(argc, argv), impl(new Impl(this))
{
    // Nothing here draws with OpenGL. On X11 the GL driver would otherwise be loaded when the
    // first window is made, about half the work before it shows; a value the user set stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    Config::load();
    quitOnExitSignals(this);
}

App::~App()
{
    Config::save();
    delete impl;
}

int App::run()
{
    // The window speaks Japanese whatever the locale, and so do Qt's own dialogs and buttons.
    // Whether a translation loaded does not matter: the built-in texts stand in.
    auto qtTranslator = std::make_unique<QTranslator>();
    // qt_ja gathers all of Qt's catalogues; a package that carries Qt along ships qtbase_ja alone.
    for (const QString& folder : qtTranslationFolders()) {
        if (qtTranslator->load(QStringLiteral("qt_ja"), folder) ||
            qtTranslator->load(QStringLiteral("qtbase_ja"), folder))
            break;
    }
    installTranslator(qtTranslator.get());

    auto mainTranslator = std::make_unique<QTranslator>();
    static_cast<void>(mainTranslator->load(QStringLiteral("translations/main_ja")));
    installTranslator(mainTranslator.get());

    // Before the window exists, so each widget is polished once, with it.
    setStyleSheet(readTextFile(QStringLiteral(":/res/style.qss"), 1));
    int result = 0;
    {
        auto window = std::make_unique<UIMainWindow>();
        window->start();
        QStringList missing;
        const QStringList paths = commandLinePaths(missing);
        for (const QString& path : qAsConst(missing))
            std::fprintf(stderr, "ruvex: no such file or folder: %s\n", QFile::encodeName(path).constData());
        window->listPaths(paths, missing);
        if (gConfig.maximized)
            window->showMaximized();
        else
            window->show();
        // A killed run's temporary files are removed before anything is converted, and said.
        const QString leftovers = windowText(removeLeftovers());
        if (!leftovers.isEmpty())
            QTimer::singleShot(0, window.get(), [&window, leftovers] {
                showLoadNotice(window.get(), leftovers, QStringLiteral("ruvex: 中断された変換"),
                               QStringLiteral("dialog_leftoversNotice"));
            });
        // Once the window is on the screen, so the notice opens above it.
        if (!Config::loadNotice().isEmpty())
            QTimer::singleShot(0, window.get(),
                               [&window] { showLoadNotice(window.get(), Config::loadNotice()); });
        result = exec();
    }
    return result;
}
