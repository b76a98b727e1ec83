#pragma once

#include "jobs/RequestData.h"
#include "lib/FileIcons.h"

#include <QTreeWidgetItem>

// A row for one listed text file: its name and icon, a tick, and the detected code,
// tinted when that differs from the target code.
class ItemFile : public QTreeWidgetItem
{
public:
    // Detects the code; may run on the scan worker, before any tree holds the row.
    ItemFile(const QString& path, const ScanSettings& settings);
    // With the code a scan detected.
    ItemFile(const QString& path, int code, const ScanSettings& settings);
    ~ItemFile() override;

    // With the current settings; GUI thread.
    void refresh(bool detect);
    void refresh(bool detect, const ScanSettings& settings);

    // Sets the icon recorded at construction; GUI thread, where pixmaps may exist.
    void applyIcon();

    QString fileName() const;
    bool openFile();
    bool openFolder();

    QString path;
    int code = 0;

private:
    FileIconKey iconKey;
};
