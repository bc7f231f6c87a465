// Opening a table for its repair: exclusively, so that no other session or process reads or
// writes it meanwhile. An index file the table cannot be opened with, or whose definitions are
// damaged, is renamed aside and the table opened again, which makes the file anew (as a
// missing one is). Its definitions are lost with it: nothing else records which indexes the
// table had. A missing BLOB file, or one shorter than its header, is made anew, empty: the
// records' BLOBs are then dropped as broken chains. A repair that is refused after all puts
// every file back as it was.
#include "engine/format/TableFileNames.h"
#include "engine/repair/RepairParts.h"
#include "engine/repair/TableRepair.h"
#include "platform/OS.h"
#include "support/errors/StrataErrors.h"

#include <stdexcept>

namespace strata {

namespace {

// The names an unreadable index file and a cut BLOB file are kept under while the repair may
// still be refused.
constexpr std::string_view AsideExtension = ".IDX-repair";
constexpr std::string_view BlobAsideExtension = ".BLB-repair";

std::string Reason(const std::exception& error) {
    const auto* engine = dynamic_cast<const EStrataEngineError*>(&error);
    const std::string detail = engine != nullptr ? engine->Contexts().Detail : std::string();
    return std::string(error.what()) + (detail.empty() ? "" : " (" + detail + ")");
}

}  // namespace

TRepairOpening::TRepairOpening(const TSessionSettings& settings, const std::string& directoryPath,
                               const std::string& tableName, TRepairLog& log)
    : Settings(settings),
      DirectoryPath(directoryPath),
      TableName(tableName),
      Log(log),
      IndexPath(GetTableFilePath(directoryPath, tableName, IndexFileExtension)),
      AsidePath(GetTableFilePath(directoryPath, tableName, AsideExtension)),
      BlobPath(GetTableFilePath(directoryPath, tableName, BlobFileExtension)),
      BlobAsidePath(GetTableFilePath(directoryPath, tableName, BlobAsideExtension)) {
    IndexExisted = platform::OSFileExists(IndexPath);
    try {
        OpenWithSoundIndexDefinitions();
    } catch (const std::exception& error) {
        PutBack();
        throw ERepairRefused("the table cannot be opened: " + Reason(error));
    }
}

TRepairOpening::~TRepairOpening() {
    if (!Kept) PutBack();
}

void TRepairOpening::MakeMissingBlobFile() {
    const bool exists = platform::OSFileExists(BlobPath);
    if (exists && platform::OSSizeOfFile(BlobPath) >= BlobHeaderSize) return;
    TDataTable probe(Settings, DirectoryPath, TableName);
    probe.SetExclusive(true);
    probe.AssignTableParams();
    TDataFile& data = probe.GetDataFile();
    try {
        data.OpenFile();
    } catch (const EStrataEngineError&) {
        return;  // the table's own open reports it
    }
    if (data.GetBlobFieldCount() == 0) return;
    // The probe's open data file tells the new header whether to scramble itself.
    TBlobFile blob(probe);
    blob.SetFileName(BlobPath);
    blob.SetExclusive(true);
    blob.SetBlobBlockSize(data.GetBlobBlockSize());
    if (exists && !platform::OSFileRename(BlobPath, BlobAsidePath)) RaiseError(STRATA_WRITEERR, {.Table = BlobPath});
    BlobMade = true;
    blob.CreateFile();
    blob.WriteHeader(true);
    blob.CloseFile();
    Log.Add(exists ? "BLOB file: shorter than its header; made anew, empty" : "BLOB file: missing; made anew, empty");
}

void TRepairOpening::OpenWithSoundIndexDefinitions() {
    MakeMissingBlobFile();
    try {
        Open();
    } catch (const std::exception& error) {
        if (!IndexExisted) throw;
        // Perhaps the index file alone: the open is tried again without it.
        CloseQuietly();
        SetIndexFileAside("cannot be opened: " + Reason(error));
        Open();
    }
    if (Opened->GetIndexMissing()) {
        Lost = true;
        if (!IndexExisted) Log.Add("index file: missing; made anew, with the record-status index only");
        return;
    }
    if (IndexDefinitionsSound()) return;
    std::string reason = "unknown";
    try {
        Opened->GetIndexFile().CheckHeader();
    } catch (const std::exception& error) {
        reason = Reason(error);
    }
    CloseQuietly();
    SetIndexFileAside("its index definitions are damaged: " + reason);
    Open();
    Lost = true;
}

void TRepairOpening::PutBack() noexcept {
    CloseQuietly();
    if (BlobMade) {
        platform::OSFileDelete(BlobPath);
        platform::OSFileRename(BlobAsidePath, BlobPath);
    }
    if (!IndexExisted) {
        platform::OSFileDelete(IndexPath);
    } else if (platform::OSFileExists(AsidePath)) {
        platform::OSFileDelete(IndexPath);
        platform::OSFileRename(AsidePath, IndexPath);
    }
}

void TRepairOpening::Open() {
    Opened = std::make_unique<TDataTable>(Settings, DirectoryPath, TableName);
    Opened->SetExclusive(true);
    Opened->OpenTable();
    if (Opened->GetReadOnly())
        RaiseError(STRATA_OSEACCES, {.Table = GetTableFilePath(DirectoryPath, TableName, DataFileExtension)});
}

void TRepairOpening::CloseQuietly() noexcept {
    // The destructor closes the files without writing what is cached.
    Opened.reset();
}

bool TRepairOpening::IndexDefinitionsSound() {
    // The trees are rebuilt anyway when damaged: only the definitions have to pass, so the
    // check runs on the header as a rebuild starts it (no pages), then the header is put back.
    TIndexFile& file = Opened->GetIndexFile();
    const TIndexHeader original = file.GetHeader();
    TIndexHeader cleared = original;
    cleared.NextPhysicalPageNumber = 1;
    for (TIndexDefinition& definition : cleared.IndexDefinitions)
        definition.RootPageNumber = definition.NextFreePageNumber = definition.DataRootPageNumber = 0;
    file.RestoreHeader(cleared);
    bool sound = true;
    try {
        file.CheckHeader();
    } catch (const std::exception&) {
        sound = false;
    }
    file.RestoreHeader(original);
    return sound;
}

void TRepairOpening::SetIndexFileAside(const std::string& reason) {
    if (!platform::OSFileRename(IndexPath, AsidePath)) RaiseError(STRATA_WRITEERR, {.Table = IndexPath});
    Log.Add("index file: " + reason + "; made anew, with the record-status index only");
}

void TRepairOpening::Keep() {
    Kept = true;
    platform::OSFileDelete(AsidePath);
    platform::OSFileDelete(BlobAsidePath);
}

void TRepairOpening::Close() {
    TDataTable& table = *Opened;
    table.FlushBuffers(true, false, false, false, true);
    table.CloseTable(false);
    Opened.reset();
}

}  // namespace strata
