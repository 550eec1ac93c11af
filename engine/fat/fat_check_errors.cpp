/*
 * Keeps a bounded list of check errors and decides when the check must stop. ReportEntryError
 * first prints the entry's 8.3 name, then passes the code to AddCheckError.
 */
#include "engine/fat/fat_check_errors.h"

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"

int AddCheckError(FatCheckErrors* errors, int code, int flags) {
  FatCheckErrors& e = *errors;
  if (e.Count < kMaxCheckErrors) e.Codes[e.Count++] = code;
  if ((flags & kCheckStopAtFirst) != 0) return code;
  // While the list has room the check goes on. Once kMaxCheckErrors codes are held, the same code
  // ends it.
  if (e.Count < kMaxCheckErrors) return kOk;
  DebugPrint("\nToo many errors -- cannot continue");
  return code;
}

int ReportEntryError(FatCheckErrors* errors, const DirEntry& entry, int code, int flags) {
  const char* name = reinterpret_cast<const char*>(entry.Name11());
  DebugPrint("\nError %u in: '%.8s.%.3s'%s", static_cast<unsigned>(code), name, name + 8,
             entry.IsDirectory() ? " <DIR>" : "");
  return AddCheckError(errors, code, flags);
}
