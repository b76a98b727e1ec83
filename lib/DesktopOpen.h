#pragma once

#include <QString>

// Opens a folder in the file manager, a file in the application associated with its type.
void openWithDesktop(const QString& path);
