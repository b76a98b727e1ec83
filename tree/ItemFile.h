#pragma once

#include "jobs/FolderScan.h"
#include "jobs/RequestData.h"
#include "rules/EditorConfig.h"

#include <QTreeWidgetItem>

#include <optional>

// A row for one listed text file: its name and icon, a tick, the detected code, line feeds and
// BOM, tinted when converting it would change its bytes or its code is not known for sure.
class ItemFile : public QTreeWidgetItem
{
public:
    enum Column { NameColumn, CodeColumn, LineFeedColumn, BomColumn, ColumnCount };

    // Detects the code; may run on the scan worker, before any tree holds the row.
    ItemFile(const QString& path, const RowTargetSettings& settings);
    // With what a scan detected.
    ItemFile(const QString& path, const Detection& detection, const RowTargetSettings& settings);
    // With the detection, size and time a scan found.
    ItemFile(const ScannedFile& file, const RowTargetSettings& settings);
    ~ItemFile() override;

    // With the current settings; GUI thread.
    void refresh(bool detect);
    void refresh(bool detect, const RowTargetSettings& settings);

    // Hides the row as its last refresh decided; only a row in a tree can be hidden.
    void applyHidden();

    // A conversion's new detection, size and time; clears an earlier refusal and chosen code.
    void setConverted(const Detection& newDetection, qint64 newSize, qint64 newModified);
    // Marks the row with a warning icon and the reason in its tooltip.
    void setRefused(const QString& reason);
    // A run found the file already as asked: what the row knows of it stands, but a refusal.
    void setUnchanged();
    bool isRefused() const { return refused; }
    // Tinted: converting it would change its bytes, or its code is not known for sure.
    bool isTinted() const { return tinted; }

    // Texts, tint, icons and tips are made from the row's fields when the view asks, for the few
    // rows on screen, instead of being stored for every row of a large listing.
    QVariant data(int column, int role) const override;

    // Natural order of names in the name column; other columns by their text, then by name.
    bool operator<(const QTreeWidgetItem& other) const override;
    // The same by `column`, for a row not in a tree yet.
    bool lessThan(const QTreeWidgetItem& other, int column) const;

    QString fileName() const;
    bool openFile();
    bool openFolder();

    // Converting with these settings (or, when they follow .editorconfig, to what it asks) would
    // change the file's bytes, or its code is a guess nobody confirmed.
    bool needsConversion(const RowTargetSettings& settings) const;
    // The code to read the file in, named by the user for an uncertain or unknown file.
    void setChosenCode(ECharacterCode chosen);
    std::optional<ECharacterCode> chosenCode() const { return chosen; }

    QString path;
    // The dropped folder it was listed in, which a conversion reaches it from; empty for a file
    // dropped alone.
    QString root;
    // Which folder the root was when the listing began; a run refuses the file from another.
    QByteArray rootIdentity;
    Detection detection;
    // What the file's .editorconfig asks, read when the row is built with the switch on.
    std::optional<WantedForm> wanted;
    // As listed (or last converted), -1 when unknown.
    qint64 size = -1;
    qint64 modified = -1;

private:
    QString codeText() const;
    QString codeTip() const;
    QString compilerTip() const;

    QString sortKey;
    // Why the last conversion refused the file, in the window's words; empty when it did not.
    QString refusal;
    bool refused = false;
    // What the last refresh decided, for a row refreshed outside a tree.
    bool hide = false;
    bool tinted = false;
    std::optional<ECharacterCode> chosen;
};
