// The updater's control file as a check for updates reads it: fetched from a
// path into the download folder, its [application] values, the
// version check of [update], the [files] list and the comparison of each file
// with the installed one. A target folder the list accepts must stay inside
// the folder it names: no ".." part may reach the file system.
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/NUpdate.h"

namespace {

void CheckTargetFolders(const TFileList* files) {
  for (int i = 0; i < files->Count(); ++i) {
    const TFileDescription* f = files->Items(i);
    if (f->RefusedTarget.empty() && orv::fuzz::HasClimbingPart(f->TargetDir)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string source = orv::fuzz::TempPath("update.inf");
  static const std::string downloads = orv::fuzz::TempSubfolder("downloads");
  orv::fuzz::WriteInputFile(source, data, size);

  std::unique_ptr<TNetUpdate> update(CreateComponent<TNetUpdate>(nullptr));
  update->UpdateType = fileUpdate;
  update->URL = Utf8ToString(source);
  update->UseWinTempDir = false;
  update->TempDirectory = Utf8ToString(downloads);
  try {
    if (update->GetControlFile() != cfrRead) return 0;
    update->DoVersionCheck();
    if (update->GetFileDetails() > 0) {
      CheckTargetFolders(update->GetFileList());
      update->ProcessFileDetails();
    }
  } catch (const Exception&) {
  }
  return 0;
}
