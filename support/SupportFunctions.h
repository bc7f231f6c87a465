// The support library's process-wide objects (the file list, the records-bitmap pool, the
// character maps of the languages) and their lifetime.
//
// InitializeSupportFunctions creates them and ExitSupportFunctions frees them. Calls pair
// up and may nest: only the first initialisation creates and only the matching last exit
// frees, so independent users (the engine, each test) can each hold a TSupportScope. Every
// file handler must be closed before the last exit, as the file objects go with the list.
#pragma once

namespace strata {

class TFileList;

void InitializeSupportFunctions();
void ExitSupportFunctions();

// The process's file list; raises STRATA_NOTINITIALIZED before InitializeSupportFunctions.
TFileList& FileList();
// The process's file list, or null when the support library is not initialised.
TFileList* FileListIfInitialized();

class TSupportScope {
public:
    TSupportScope() { InitializeSupportFunctions(); }
    TSupportScope(const TSupportScope&) = delete;
    TSupportScope& operator=(const TSupportScope&) = delete;
    ~TSupportScope() { ExitSupportFunctions(); }
};

}  // namespace strata
