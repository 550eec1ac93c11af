/*
 * Holds the one front-end state, built on first call, and two helpers around it: loading a picture
 * from the data file, and making a command selectable or not.
 */
#include "gui/front_end.h"

#include "gui/kit/codes.h"
#include "gui/kit/storage_format.h"

namespace sorvane::gui {

FrontEnd& Gui() {
  static FrontEnd state;
  return state;
}

std::shared_ptr<const kit::Picture> LoadPicture(const char* name) {
  const auto& storage = Gui().storage;
  // A missing or failed storage, an absent name and a failed decode each give null.
  if (!storage || !storage->Ok()) return nullptr;
  const auto bytes = storage->Find(kit::kKindPicture, name);
  if (!bytes) return nullptr;
  auto picture = kit::DecodePicture(*bytes);
  if (!picture) return nullptr;
  return std::make_shared<const kit::Picture>(std::move(*picture));
}

void SetSelectable(kit::Object* object, bool on) {
  if (!object) return;
  if (on) {
    object->ClearWindowFlags(kit::kWindowNonSelectable);
  } else {
    object->AddWindowFlags(kit::kWindowNonSelectable);
  }
  object->Redisplay();
}

}  // namespace sorvane::gui
