#include "lib/DesktopOpen.h"

#include "lib/PathUtil.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>

void openWithDesktop(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showInFileManager(const QString& file)
{
#ifdef Q_OS_WIN
    // Explorer takes the path after the comma, quoted as a whole, not as a separate argument.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(file)));
    if (explorer.startDetached())
        return;
#endif
    openWithDesktop(directoryOfPath(file));
}

QFileDialog::Options folderDialogOptions()
{
#ifdef Q_OS_WIN
    return QFileDialog::ShowDirsOnly;
#else
    return QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
#endif
}
