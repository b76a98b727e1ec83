#pragma once

#include "jobs/FolderScan.h"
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
    // With the code, size and time a scan found.
    ItemFile(const ScannedFile& file, const ScanSettings& settings);
    ~ItemFile() override;

    // With the current settings; GUI thread.
    void refresh(bool detect);
    void refresh(bool detect, const ScanSettings& settings);

    // Sets the icon recorded at construction; GUI thread, where pixmaps may exist.
    void applyIcon();

    // A conversion's new code, size and time; clears an earlier refusal.
    void setConverted(int newCode, qint64 newSize, qint64 newModified);
    // Marks the row with a warning icon and the reason in its tooltip.
    void setRefused(const QString& reason);
    bool isRefused() const { return refused; }

    // Natural order of names in the name column; other columns by their text, then by name.
    bool operator<(const QTreeWidgetItem& other) const override;

    QString fileName() const;
    bool openFile();
    bool openFolder();

    QString path;
    int code = 0;
    // As listed (or last converted), -1 when unknown.
    qint64 size = -1;
    qint64 modified = -1;

private:
    void showCode();

    FileIconKey iconKey;
    QString sortKey;
    bool refused = false;
};
