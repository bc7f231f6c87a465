// The operations on a table's files as a whole: deleting, renaming (also to backup names)
// and emptying them. Deleting and renaming work on a closed table through the file list,
// which refuses any file that is open in the process (11013); emptying works on an open one.
#include "engine/table/DataTable.h"

#include "engine/format/TableFileNames.h"

#include <string_view>
#include <utility>
#include <vector>

namespace strata {

void TDataTable::DeleteTable() {
    AssignTableParams();
    DataFile.DeleteFile();
    // A table whose index file is missing is still whole (opening makes a new one), so its
    // deletion goes on to the BLOB file rather than stopping half done.
    if (IndexFile.Exists()) IndexFile.DeleteFile();
    if (BlobFile.Exists()) BlobFile.DeleteFile();
    // A journal left of the table would only be noted and removed by a table made anew.
    if (Journal.ExistsOnDisk()) {
        TFileHandler journal;
        journal.SetFileName(Journal.GetPath());
        journal.DeleteFile();
    }
}

void TDataTable::RenameTable(const std::string& newName, bool backup) {
    AssignTableParams();
    struct TFileRename {
        TFileHandler& File;
        std::string_view Extension;
        std::string_view BackupExtension;
    };
    const TFileRename renames[] = {{DataFile, DataFileExtension, DataBackupExtension},
                                   {IndexFile, IndexFileExtension, IndexBackupExtension},
                                   {BlobFile, BlobFileExtension, BlobBackupExtension}};
    const std::string_view targetDirectory = ContainsDirectory(newName) ? std::string_view() : DirectoryPath;
    // The files renamed so far with their former names, to put back when a later one fails.
    std::vector<std::pair<TFileHandler*, std::string>> done;
    try {
        for (const TFileRename& rename : renames) {
            if (!rename.File.Exists()) continue;
            const std::string target =
                GetTableFilePath(targetDirectory, newName, backup ? rename.BackupExtension : rename.Extension);
            if (backup) {
                TFileHandler earlierBackup;
                earlierBackup.SetFileName(target);
                earlierBackup.SetInMemory(InMemory);
                if (earlierBackup.Exists()) earlierBackup.DeleteFile();
            }
            std::string formerName = rename.File.GetFileName();
            rename.File.RenameFile(target);
            done.emplace_back(&rename.File, std::move(formerName));
        }
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                it->first->RenameFile(it->second);
            } catch (...) {
                // The first failure is the one reported; a file that cannot be put back keeps
                // its new name.
            }
        }
        throw;
    }
}

void TDataTable::EmptyTable() {
    // The cuts are not journaled: a checkpoint before them goes back first.
    if (Journal.GetActive()) RestoreAfterFailedFlush(true);
    DataFile.ClearHeader();
    IndexFile.ClearHeader();
    if (BlobFile.GetIsOpen()) BlobFile.ClearHeader();
}

}  // namespace strata
