#pragma once

#include <QFileDialog>
#include <QString>

// Opens a folder in the file manager, a file in the application associated with its type.
void openWithDesktop(const QString& path);
// Shows a file's folder in the file manager, with the file selected where the system can (Windows).
void showInFileManager(const QString& file);
// The folder chooser: Windows' own on Windows, where users expect it; elsewhere the toolkit's,
// the same on every desktop and under the tests.
QFileDialog::Options folderDialogOptions();
