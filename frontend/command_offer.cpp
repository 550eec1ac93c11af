#include "frontend/command_offer.h"

#include "engine/api/engine.h"

CommandOffer OfferedCommands(pi* p) {
  CommandOffer offer;
  if (p == nullptr) return offer;
  // A volume whose check failed offers only another check, as the scan leaves one that fails there; a
  // check that fails later keeps the bits of the volume it found sound.
  const uint8_t ops = (p->Flags & kPiCheckFailed) != 0 ? p->OpsAllowed & kOpCheck : p->OpsAllowed;
  offer.Extended = p->FsKind == kKindExtended;
  offer.Check = (ops & kOpCheck) != 0;
  offer.Info = (ops & kOpInfo) != 0;
  offer.Convert = (ops & kOpConvert) != 0;
  ResizeLimits resize{};
  offer.Resize = (ops & kOpResize) != 0 && enGetResizeLimits(p, &resize) == 0 && resize.MinSects != resize.MaxSects;
  MoveLimits move{};
  offer.Move =
      (ops & kOpMove) != 0 && enGetMoveLimits(p, &move) == 0 && (move.FreeBefore != 0 || move.FreeAfter != 0);
  return offer;
}
