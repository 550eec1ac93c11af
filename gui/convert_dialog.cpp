// The Convert Partition dialog: which long file names a FAT volume's conversion to HPFS carries over; OK
// makes sure nothing holds the volume and runs the conversion under its progress window.
#include <tuple>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/operation_dialogs.h"
#include "gui/partition_dialog.h"

namespace sorvane::gui {

namespace {

// The TargetKind value handed to enConvert in ConvertOptions.
constexpr uint8_t kTargetHpfs = 7;
// The long-name choices are bits of ConvertOptions.Flags, one bit per radio button.
constexpr uint32_t kMicrosoftLongNames = 0x1;
constexpr uint32_t kOs2LongNames = 0x2;

// A button that cannot be found counts as not selected.
bool IsSelected(kit::Window& dialog, const char* id) {
  auto* button = dialog.Find<kit::Button>(id);
  return button && button->Selected();
}

// Only a select of OK acts; every other code passes through unchanged. The radio choices are read
// at the moment OK is pressed. A partition that has gone shows kPartitionNotFound. A nonzero
// TestLockAsking stops before the engine runs. The options are copied into the lambda, and mutable
// lets enConvert take their address.
int OnConvertToHpfsOk(kit::Object& object, const kit::Event&, int code) {
  PartitionDialog* dialog = DialogOf(object);
  if (code != kit::kLogicalSelect || !dialog) return code;
  ConvertOptions options{};
  options.TargetKind = kTargetHpfs;
  if (IsSelected(*dialog, "B_CONVERT_WIN40")) options.Flags |= kMicrosoftLongNames;
  if (IsSelected(*dialog, "B_CONVERT_OS2")) options.Flags |= kOs2LongNames;
  pi* p = dialog->Partition();
  if (!p) {
    ShowErrorMessage(kPartitionNotFound);
    return code;
  }
  if (TestLockAsking(*dialog, p) != 0) return code;
  RunUnderProgress(*dialog, ProgressMode::FatToHpfs, nullptr,
                   [options](pi* q) mutable { return enConvert(q, &options); });
  return code;
}

}  // namespace

void OpenConvertDialog(pi& p) {
  // Only FAT volumes open this dialogue; for any other kind the command does nothing.
  if (p.FsKind != kKindFat) return;
  auto dialog = std::make_unique<PartitionDialog>(kit::Tenths(151, 56, 560, 90), "CONVERT_HPFS_WIN",
                                                  "Convert Partition", p);
  AddDialogPrompt(*dialog, 7, 1, TranslateText("Converting FAT to HPFS"));
  for (const auto& [row, width, text, id] :
       {std::tuple{3, 31, "Use OS/2 long file names", "B_CONVERT_OS2"},
        std::tuple{4, 35, "Use Microsoft long file names", "B_CONVERT_WIN40"}}) {
    // Both buttons are radio buttons in the same dialogue, so selecting one clears the other.
    auto radio = std::make_unique<kit::Button>(kit::Cells(13, row, width), TranslateText(text), kit::kButtonRadio | 0x40);
    radio->SetIdentifier(id);
    dialog->Add(std::move(radio));
  }
  // OS/2 long names are preselected, so OK always finds one choice set.
  dialog->Find<kit::Button>("B_CONVERT_OS2")->SetSelected(true);
  auto& ok = AddDialogButton(*dialog, 6, 6, 12, "&OK", "B_CONVERT_OK", OnConvertToHpfsOk);
  // Cancel only closes the dialogue. Its number id marks it as the dialogue's cancel button.
  AddDialogButton(*dialog, 22, 6, 12, "&Cancel", "B_CONVERT_CANCEL", CloseOwnDialog).SetNumberId(kit::kNumberIdCancel);
  AddDialogButton(*dialog, 38, 6, 12, "&Help", "B_CONVERT_HELP", ShowsHelp(5));
  // OK is the current control when the dialogue opens.
  dialog->SetCurrent(&ok);
  ShowDialog(std::move(dialog));
}

}  // namespace sorvane::gui
