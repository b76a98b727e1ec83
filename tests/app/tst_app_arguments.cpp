#include "app/App.h"
#include "core/Config.h"
#include "tests/common/LoopGuard.h"
#include "ui/UIMainWindow.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <vector>

namespace {

bool make(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("int x = 0;\n") == 11;
}

QStringList topLevelTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

} // namespace

// Folders and files named on the command line are listed as a drop of them would be: a relative
// folder becomes its absolute path, a file is a row of its own, a missing name is left out.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    if (!dir.isValid() || argc < 1)
        return 10;
    QDir::setCurrent(dir.path());
    const QString root = QDir(dir.path()).canonicalPath();
    if (!make(root + "/src/a.cpp") || !make(root + "/other/lone.h"))
        return 11;
    QByteArray lone = QFile::encodeName(root + "/other/lone.h");
    std::vector<char*> arguments{argv[0], const_cast<char*>("src"), lone.data(),
                                 const_cast<char*>("missing")};
    int count = static_cast<int>(arguments.size());
    const QStringList expected{root + "/src", root + "/other/lone.h"};
    QFile broken(QStringLiteral("test_app_arguments.json"));
    if (!broken.open(QIODevice::WriteOnly) || broken.write("{ not json") != 10)
        return 12;
    broken.close();
    int failures = 0;
    {
        App app(count, arguments.data());
        QTimer::singleShot(0, [&] {
            if (!UIMainWindow::instance) {
                std::fprintf(stderr, "main window not shown\n");
                app.exit(1);
                return;
            }
            const auto* tree = UIMainWindow::instance->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
            // A file named alone shows where it is, in path order among the folders.
            const QStringList want{root + "/other/lone.h", root + "/src"};
            if (!QTest::qWaitFor([&] { return topLevelTexts(tree) == want; }, 20000)) {
                std::fprintf(stderr, "rows: %s\n", qPrintable(topLevelTexts(tree).join(QLatin1Char('|'))));
                ++failures;
            }
            // The missing name is counted and listed in the window, after the listing.
            const auto* status = UIMainWindow::instance->findChild<QLabel*>(QStringLiteral("label_status"));
            if (!QTest::qWaitFor(
                    [&] { return status->text().endsWith(QStringLiteral("、1件読めませんでした")); },
                    20000)) {
                std::fprintf(stderr, "status: %s\n", qPrintable(status->text()));
                ++failures;
            }
            // The broken settings file's notice waits for the user, though the listing has
            // since put its own message in the status bar.
            const auto* notice =
                UIMainWindow::instance->findChild<QDialog*>(QStringLiteral("dialog_settingsNotice"));
            const auto* noticeText =
                notice ? notice->findChild<QLabel*>(QStringLiteral("label_notice")) : nullptr;
            if (!notice || !notice->isVisible() || !noticeText ||
                !noticeText->text().contains(QStringLiteral(".broken"))) {
                std::fprintf(stderr, "no settings notice\n");
                ++failures;
            }
            if (gConfig.lastInput != expected) {
                std::fprintf(stderr, "lastInput: %s\n", qPrintable(gConfig.lastInput.join(QLatin1Char('|'))));
                ++failures;
            }
            app.exit(0);
        });
        LoopGuard::leaveAfter(60000, 1);
        if (app.run() != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
