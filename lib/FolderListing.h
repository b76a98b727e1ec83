#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One entry of a folder, as the walk needs it from the system.
struct FolderEntry
{
    enum class Kind {
        File,
        Folder,
        LinkToFolder,
        LinkToFile,  // to a regular file
        LinkToOther, // to nothing, or to what is not a regular file
        Other,       // FIFO, device, socket
        Unreadable,  // the folder names it but its kind cannot be read
        TooLong,     // its path is beyond the system's limit
    };
    QByteArray name; // as the file system spells it
    Kind kind = Kind::Other;
};

// The entries of `folder` but "." and "..", sorted by name. A kind the folder does not tell is
// read without following a link (a link's target only to tell a link to a folder). False, with
// the system's error number in `error`, when the folder cannot be opened; `incomplete` when its
// listing broke off. POSIX only: the Windows walk lists folders through Qt.
bool readFolderEntries(const QString& folder, QVector<FolderEntry>& entries, int& error, bool& incomplete);

// The system's text for an error number.
QString systemErrorText(int error);
